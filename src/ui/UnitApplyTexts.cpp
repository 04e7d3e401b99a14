/*
 * Turns checked bundles, unit results and run totals into the wording the unit dialog shows. The
 * functions keep no state and only build strings, so their order of call does not matter.
 * bundleSummary puts the text of identityText on its first line, and identityText passes each of
 * its four values through known. Text held as UTF-8 is converted explicitly before it is joined to
 * the rest.
 */
#include "UnitApplyTexts.h"

#include "ShownText.h"

#include <map>

namespace vx40::ui
{

namespace
{
    // An empty value counts as missing too, so the sentence around it never shows a gap.
    juce::String known (const std::optional<std::string>& value)
    {
        return value.has_value() && ! value->empty() ? shownText (*value) : juce::String ("unknown");
    }

}

juce::String shortPortName (const std::wstring& portName)
{
    const juce::String name (portName.c_str());
    // Without a separator both searches give -1, so the substring starts at 0 and "COM3" stays
    // whole; in "/dev/ttyUSB0" the last one is at 5 and the text from 6 on remains.
    const auto lastSeparator = juce::jmax (name.lastIndexOfChar ('/'), name.lastIndexOfChar ('\\'));
    return name.substring (lastSeparator + 1);
}

juce::String identityText (const protocol::UnitIdentity& identity)
{
    return known (identity.maker) + " " + known (identity.model) + ", firmware " + known (identity.firmware)
           + ", serial " + known (identity.serialNumber);
}

juce::String bundleSummary (const jobs::CheckedBundle& bundle, const juce::String& bundleName)
{
    juce::StringArray lines;
    lines.add (bundleName + " from " + identityText (bundle.manifest.reference));

    for (const auto& file : bundle.manifest.files)
        lines.add ("    " + juce::String::fromUTF8 (file.deviceName.c_str()) + "  "
                   + juce::File::descriptionOfSizeInBytes ((juce::int64) file.size));

    for (const auto& absent : bundle.manifest.absent)
        lines.add ("    " + juce::String::fromUTF8 (absent.c_str()) + "  not in the bundle: left as it is on each unit");

    return lines.joinIntoString ("\n");
}

juce::String unitOutcomeText (const jobs::UnitResult& result)
{
    // Grouped by fate, so that a row says "written: a, b" rather than listing each file with its word.
    std::map<jobs::FileFate, juce::StringArray> byFate;
    // The map sorts by the enum's values, so the groups follow the order of FileFate, while files
    // within a group keep the result's order.
    for (const auto& file : result.files)
        byFate[file.fate].add (juce::String::fromUTF8 (file.deviceFile.c_str()));

    juce::StringArray parts;
    for (const auto& [fate, files] : byFate)
        parts.add (juce::String (jobs::fileFateWords (fate)) + ": " + files.joinIntoString (", "));

    // A unit that succeeded has every file's fate in its status already; a
    // failure's status names only the file that failed.
    const auto status = shownText (result.job.status);
    return parts.isEmpty() || result.job.succeeded() ? status : status + "\n" + parts.joinIntoString ("; ");
}

juce::String applyQuestionText (std::size_t files, std::size_t units, const juce::String& bundleName)
{
    const auto count = [] (std::size_t n, const char* one, const char* many)
    {
        return juce::String ((juce::int64) n) + " " + (n == 1 ? one : many);
    };

    return "Write " + count (files, "file", "files") + " of " + bundleName + " to " + count (units, "unit", "units")
           + "? Their files of the same names are replaced.";
}

juce::String applySummary (const std::vector<std::string>& labels, const std::vector<bool>& succeeded)
{
    juce::StringArray failed;
    std::size_t applied = 0;

    for (std::size_t i = 0; i < succeeded.size(); ++i)
    {
        // `succeeded` sets the count and `labels` is matched by index; a missing label gives an
        // empty name instead of a read past the end.
        if (succeeded[i])
            ++applied;
        else
            failed.add (i < labels.size() ? shownText (labels[i]) : juce::String());
    }

    // The total picks the word, not the number applied: "1 of 3 units applied", but "0 of 1 unit
    // applied".
    auto text = juce::String ((juce::int64) applied) + " of " + juce::String ((juce::int64) succeeded.size())
                + (succeeded.size() == 1 ? " unit applied" : " units applied");

    return failed.isEmpty() ? text : text + "; failed: " + failed.joinIntoString (", ");
}

} // namespace vx40::ui
