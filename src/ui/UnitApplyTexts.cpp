#include "UnitApplyTexts.h"

#include "ShownText.h"

#include <jobs/UnitCheck.h>
#include <serial/PortUrl.h>

#include <map>

namespace vx40::ui
{

namespace
{
    juce::String known (const std::optional<std::string>& value)
    {
        return value.has_value() && ! value->empty() ? shownText (*value) : juce::String ("unknown");
    }

}

juce::String shortPortName (const std::wstring& portName)
{
    // A network port goes by its URL everywhere: its last part alone would
    // lose the scheme ("127.0.0.1:27101" is two ports, rfc2217:// and socket://).
    if (const auto network = serial::networkPortRecord (portName))
        return juce::String (network->portName.c_str());

    const juce::String name (portName.c_str());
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
    if (bundle.manifest.madeFrom == jobs::BundleSource::files)
        lines.add (bundleName + " " + shownText (jobs::bundleOriginText (bundle.manifest)));
    else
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
    for (const auto& file : result.files)
        byFate[file.fate].add (juce::String::fromUTF8 (file.deviceFile.c_str()));

    juce::StringArray parts;
    for (const auto& [fate, files] : byFate)
        parts.add (juce::String (jobs::fileFateWords (fate)) + ": " + files.joinIntoString (", "));

    // A unit that succeeded, or a check that found files that differ, has
    // every file's fate in its status already; a failure's status names only
    // the file that failed.
    const auto checkEnded = jobs::anyFileDiffers (result) && byFate.count (jobs::FileFate::notReached) == 0;
    const auto status = shownText (result.job.status);
    return parts.isEmpty() || result.job.succeeded() || checkEnded ? status : status + "\n" + parts.joinIntoString ("; ");
}

namespace
{
    juce::String count (std::size_t n, const char* one, const char* many)
    {
        return juce::String ((juce::int64) n) + " " + (n == 1 ? one : many);
    }
}

juce::String applyQuestionText (std::size_t files, std::size_t units, const juce::String& bundleName)
{
    return "Write " + count (files, "file", "files") + " of " + bundleName + " to " + count (units, "unit", "units")
           + "? Their files of the same names are replaced.";
}

juce::String retryQuestionText (std::size_t files, std::size_t units, const juce::String& bundleName)
{
    return "Write " + count (files, "file", "files") + " of " + bundleName + " again to "
           + (units == 1 ? juce::String ("the unit that failed") : "the " + count (units, "unit", "units") + " that failed")
           + "? Their files of the same names are replaced.";
}

juce::String emptyListQuestionText (std::size_t units)
{
    return "The list is empty. Write an empty list to " + count (units, "unit", "units") + ", removing every number on "
           + (units == 1 ? "it?" : "them?");
}

const char* const anotherModelTickText = "Apply to units of another model";

std::string anotherModelHint()
{
    return std::string ("tick \"") + anotherModelTickText + "\" to apply it anyway";
}

juce::String onlyChangedQuestionText (std::size_t units, const juce::String& bundleName)
{
    return "Write the files of " + bundleName + " that differ to " + juce::String ((juce::int64) units)
           + (units == 1 ? " unit" : " units") + "? Each file is read first; the ones a unit holds already are left as they are.";
}

juce::String checkSummary (const std::vector<std::string>& labels, const std::vector<bool>& succeeded,
                           const std::vector<bool>& differs)
{
    juce::StringArray differing, failed;
    std::size_t holding = 0;

    for (std::size_t i = 0; i < succeeded.size(); ++i)
    {
        const auto label = i < labels.size() ? shownText (labels[i]) : juce::String();

        if (succeeded[i])
            ++holding;
        else if (i < differs.size() && differs[i])
            differing.add (label);
        else
            failed.add (label);
    }

    auto text = juce::String ((juce::int64) holding) + " of " + juce::String ((juce::int64) succeeded.size())
                + (succeeded.size() == 1 ? " unit" : " units") + (holding == 1 ? " holds" : " hold") + " the bundle";

    if (! differing.isEmpty())
        text += "; differ: " + differing.joinIntoString (", ");

    if (! failed.isEmpty())
        text += "; failed: " + failed.joinIntoString (", ");

    return text;
}

juce::String applySummary (const std::vector<std::string>& labels, const std::vector<bool>& succeeded)
{
    juce::StringArray failed;
    std::size_t applied = 0;

    for (std::size_t i = 0; i < succeeded.size(); ++i)
    {
        if (succeeded[i])
            ++applied;
        else
            failed.add (i < labels.size() ? shownText (labels[i]) : juce::String());
    }

    auto text = juce::String ((juce::int64) applied) + " of " + juce::String ((juce::int64) succeeded.size())
                + (succeeded.size() == 1 ? " unit applied" : " units applied");

    return failed.isEmpty() ? text : text + "; failed: " + failed.joinIntoString (", ");
}

} // namespace vx40::ui
