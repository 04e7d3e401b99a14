#pragma once

// The words of the unit dialog, apart from its components so that they can
// be checked on their own: what the bundle holds, what became of a unit, the
// question before Start, and the line at the end.

#include <jobs/UnitJobs.h>

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace vx40::ui
{

/** "Orvek VX40, firmware 1.0.0, serial SIM00001"; "unknown" for what the unit did not say. */
juce::String identityText (const protocol::UnitIdentity& identity);

/** The bundle's summary: its file's name and the reference unit on the first
    line ("made from files, for VX40" for a bundle no unit made), then one line a device file with its size, and the files the
    reference lacked, which stay as they are on every unit. */
juce::String bundleSummary (const jobs::CheckedBundle& bundle, const juce::String& bundleName);

/** A unit's outcome for its row: the job's status, then which files became
    what ("written and checked: phone_numbers.txt, gong.mp3; not reached: gongR.mp3"). */
juce::String unitOutcomeText (const jobs::UnitResult& result);

/** The question before anything is written: it names the bundle and the
    counts; the units it will write are listed under it by their rows' names. */
juce::String applyQuestionText (std::size_t files, std::size_t units, const juce::String& bundleName);

/** Retry's question: the same, for the units that failed. */
juce::String retryQuestionText (std::size_t files, std::size_t units, const juce::String& bundleName);

/** The question before a bundle whose list holds no number is written, as
    the window asks before an empty list: "The list is empty. Write an empty
    list to 3 units, removing every number on them?" */
juce::String emptyListQuestionText (std::size_t units);

/** The dialog's tick that applies a bundle also to a unit of another model. */
extern const char* const anotherModelTickText;   // "Apply to units of another model"

/** How the dialog says a unit left for its model can be applied anyway: by
    that tick ("tick \"Apply to units of another model\" to apply it anyway"). */
std::string anotherModelHint();
/** The question before only what differs is written: "Write the files of
    site-a.vx40unit that differ to 2 units? ..." */
juce::String onlyChangedQuestionText (std::size_t units, const juce::String& bundleName);

/** The line after a check: "4 of 4 units hold the bundle", or "2 of 4 units
    hold the bundle; differ: ttyUSB1, ttyUSB2; failed: ttyUSB4". */
juce::String checkSummary (const std::vector<std::string>& labels, const std::vector<bool>& succeeded,
                           const std::vector<bool>& differs);

/** The line at the end: "3 of 3 units applied", or "2 of 3 units applied;
    failed: VX40 AT PORT (ttyUSB4)" naming every unit that did not succeed by
    its row's name (`labels`). */
juce::String applySummary (const std::vector<std::string>& labels, const std::vector<bool>& succeeded);

/** The last part of the name a port is opened by ("/dev/ttyUSB0": "ttyUSB0");
    a network port's whole URL ("rfc2217://127.0.0.1:27101"). */
juce::String shortPortName (const std::wstring& portName);

} // namespace vx40::ui
