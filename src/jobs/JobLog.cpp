#include "JobLog.h"

#include "LogFile.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace vx40jobs
{

namespace
{
    const char* const logFolderName = "vx40-configurator";
    const char* const logFileName = "jobs.log";

    // How much of a log's end is read at a time when looking for its last lines.
    constexpr std::streamoff tailChunkBytes = 64 * 1024;

    juce::String fromUtf8 (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    std::string rotatedPath (const std::string& logPath)   { return logPath + ".1"; }
    std::string lockPath (const std::string& logPath)      { return logPath + ".lock"; }

    void appendUtf8 (std::string& out, uint32_t c)
    {
        out += juce::String::charToString (static_cast<juce::juce_wchar> (c)).toStdString();
    }

    /** The UTF-16 code unit of the "\uXXXX" escape at `at`, or nothing. */
    std::optional<uint32_t> escapedUnit (const std::string& json, std::size_t at)
    {
        if (at + 6 > json.size() || json[at] != '\\' || json[at + 1] != 'u')
            return std::nullopt;

        uint32_t unit = 0;

        for (std::size_t i = at + 2; i < at + 6; ++i)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (json[i]));

            if (digit < 0)
                return std::nullopt;

            unit = unit * 16 + static_cast<uint32_t> (digit);
        }

        return unit;
    }

    /** JUCE's JSON as the log writes it. JUCE escapes every character past
        ASCII, those beyond the first 64K as two UTF-16 halves; its own parser
        then reads each half as a character of its own, so a bell emoji
        (U+1F514) would not come back. Here they are written as UTF-8, which
        also leaves a port or a path with an umlaut readable in the file. JUCE
        also writes the bell character as "\a", which JSON does not know (jq
        and Python would drop the line): "\u0007" instead. Every backslash in
        JUCE's output starts an escape, so walking them finds each one. */
    std::string standardJson (const juce::String& juceJson)
    {
        const auto in = juceJson.toStdString();
        std::string out;
        out.reserve (in.size());

        for (std::size_t i = 0; i < in.size(); ++i)
        {
            if (in[i] != '\\' || i + 1 >= in.size())
            {
                out += in[i];
                continue;
            }

            if (in[i + 1] == 'a')
            {
                out += "\\u0007";
                ++i;
                continue;
            }

            const auto unit = escapedUnit (in, i).value_or (0);
            const auto low = escapedUnit (in, i + 6).value_or (0);
            const bool highHalf = unit >= 0xD800 && unit <= 0xDBFF;
            const bool lowHalf = unit >= 0xDC00 && unit <= 0xDFFF;

            if (highHalf && low >= 0xDC00 && low <= 0xDFFF)
            {
                appendUtf8 (out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 11;
            }
            else if (unit >= 0x80 && ! highHalf && ! lowHalf)
            {
                appendUtf8 (out, unit);
                i += 5;
            }
            else
            {
                // Other escapes stay: control characters, quotes, backslashes,
                // and a lone half, which has no UTF-8.
                out += in[i];
                out += in[++i];
            }
        }

        return out;
    }

    /** A number whose JSON text is given, not left to JUCE's writer. */
    class JsonNumberText : public juce::DynamicObject
    {
    public:
        explicit JsonNumberText (std::string numberText) : text (std::move (numberText)) {}

        void writeAsJSON (juce::OutputStream& out, int, bool, int) override   { out << text.c_str(); }

    private:
        std::string text;
    };

    std::optional<JobRecord> recordOf (const std::string& line)
    {
        juce::var parsed;

        if (line.empty() || juce::JSON::parse (fromUtf8 (line), parsed).failed())
            return std::nullopt;

        auto* object = parsed.getDynamicObject();

        if (object == nullptr)
            return std::nullopt;

        const auto text = [object] (const char* key) { return object->getProperty (key).toString().toStdString(); };
        const auto bytes = static_cast<juce::int64> (object->getProperty ("bytes"));

        JobRecord record;
        record.time = text ("time");
        record.portIdentity = text ("portIdentity");
        record.portName = text ("portName");
        record.job = text ("job");
        record.deviceFile = text ("deviceFile");
        record.localFile = text ("localFile");
        record.bytes = bytes > 0 ? static_cast<uint64_t> (bytes) : 0;
        record.seconds = static_cast<double> (object->getProperty ("seconds"));
        record.outcome = text ("outcome");
        record.status = text ("status");
        return record;
    }

    /** Adds the records of the log at `path` to `newestFirst`, from its last line
        back, until it holds `count`. Only as much of the file's end is read as
        that takes. */
    void addTail (const std::string& path, std::size_t count, std::vector<JobRecord>& newestFirst)
    {
        std::ifstream in (fs::u8path (path), std::ios::binary);

        if (! in || ! in.seekg (0, std::ios::end))
            return;

        auto position = static_cast<std::streamoff> (in.tellg());
        std::string rest;   // the start of the earliest line read, whose beginning lies further back

        while (newestFirst.size() < count && position > 0)
        {
            const auto size = std::min (tailChunkBytes, position);
            position -= size;

            std::string chunk (static_cast<std::size_t> (size), '\0');
            if (! in.seekg (position) || ! in.read (chunk.data(), size))
                return;

            rest = chunk + rest;

            // Whole lines are those after a line break; at the file's start the first one is whole too.
            auto end = rest.size();

            while (newestFirst.size() < count)
            {
                const auto lineBreak = end == 0 ? std::string::npos : rest.rfind ('\n', end - 1);

                if (lineBreak == std::string::npos && position > 0)
                    break;

                const auto begin = lineBreak == std::string::npos ? 0 : lineBreak + 1;

                if (auto record = recordOf (rest.substr (begin, end - begin)))
                    newestFirst.push_back (std::move (*record));

                if (lineBreak == std::string::npos)
                    break;

                end = lineBreak;
            }

            rest.resize (end);
        }
    }
}

//==============================================================================
const char* outcomeName (Outcome outcome)
{
    switch (outcome)
    {
        case Outcome::succeeded:        return "succeeded";
        case Outcome::invalidInput:     return "invalidInput";
        case Outcome::portFailed:       return "portFailed";
        case Outcome::openFailed:       return "openFailed";
        case Outcome::transferFailed:   return "transferFailed";
        case Outcome::verifyFailed:     return "verifyFailed";
        case Outcome::invalidAnswer:    return "invalidAnswer";
        case Outcome::tooLarge:         return "tooLarge";
        case Outcome::outOfMemory:      return "outOfMemory";
        case Outcome::localFileFailed:  return "localFileFailed";
        case Outcome::emptyFile:        return "emptyFile";
        case Outcome::cancelled:        return "cancelled";
    }

    return "";
}

std::optional<Outcome> outcomeFromName (const std::string& name)
{
    // The enumerators run from succeeded to cancelled without gaps.
    for (auto i = static_cast<int> (Outcome::succeeded); i <= static_cast<int> (Outcome::cancelled); ++i)
        if (name == outcomeName (static_cast<Outcome> (i)))
            return static_cast<Outcome> (i);

    return std::nullopt;
}

std::string timestampNow()
{
    return juce::Time::getCurrentTime().toISO8601 (true).toStdString();
}

std::string secondsText (double seconds)
{
    // In whole milliseconds, printed as integers: no locale's decimal comma,
    // and no float digits left over from the rounding.
    constexpr double limit = 3600.0 * 1e6;
    const auto bounded = std::isnan (seconds) ? 0.0 : std::clamp (seconds, -limit, limit);
    const auto milliseconds = static_cast<long long> (std::llround (bounded * 1000.0));
    const auto whole = milliseconds / 1000;
    const auto fraction = milliseconds % 1000;

    char text[48];
    std::snprintf (text, sizeof text, "%s%lld.%03lld", milliseconds < 0 ? "-" : "",
                   whole < 0 ? -whole : whole, fraction < 0 ? -fraction : fraction);
    return text;
}

juce::var secondsJson (double seconds)
{
    return juce::var (new JsonNumberText (secondsText (seconds)));
}

std::string jobLogLine (const JobRecord& record)
{
    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    object->setProperty ("time", fromUtf8 (record.time));
    object->setProperty ("portIdentity", fromUtf8 (record.portIdentity));
    object->setProperty ("portName", fromUtf8 (record.portName));
    object->setProperty ("job", fromUtf8 (record.job));
    object->setProperty ("deviceFile", fromUtf8 (record.deviceFile));
    object->setProperty ("localFile", fromUtf8 (record.localFile));
    object->setProperty ("bytes", static_cast<juce::int64> (record.bytes));
    object->setProperty ("seconds", secondsJson (record.seconds));
    object->setProperty ("outcome", fromUtf8 (record.outcome));
    object->setProperty ("status", fromUtf8 (record.status));

    // All on one line: JUCE escapes line breaks inside the strings.
    return standardJson (juce::JSON::toString (juce::var (object.get()), true)) + "\n";
}

//==============================================================================
std::string JobLog::defaultPath()
{
   #if JUCE_WINDOWS
    const auto folder = juce::SystemStats::getEnvironmentVariable ("LOCALAPPDATA", {});

    if (! juce::File::isAbsolutePath (folder))
        return {};

    return juce::File (folder).getChildFile (logFolderName).getChildFile (logFileName).getFullPathName().toStdString();
   #else
    // The XDG base directories say a relative XDG_STATE_HOME is to be ignored.
    const auto stateHome = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});
    juce::File state;

    if (juce::File::isAbsolutePath (stateHome))
    {
        state = juce::File (stateHome);
    }
    else
    {
        const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});

        if (! juce::File::isAbsolutePath (home))
            return {};

        state = juce::File (home).getChildFile (".local").getChildFile ("state");
    }

    return state.getChildFile (logFolderName).getChildFile (logFileName).getFullPathName().toStdString();
   #endif
}

JobLog::JobLog (std::string path)
    : logPath (std::move (path))
{
}

bool JobLog::append (const JobRecord& record) const
{
    if (logPath.empty())
        return false;

    try
    {
        const auto line = jobLogLine (record);

        // A folder that cannot be made shows as a lock that cannot be taken.
        std::error_code folderError;
        fs::create_directories (fs::u8path (logPath).parent_path(), folderError);

        // Every change of the log happens under this lock, in every process:
        // the size looked at below stays until the line is in, and the cut
        // after a short write removes nobody else's line.
        const logfile::Lock lock (lockPath (logPath), logfile::Lock::Kind::exclusive);

        if (! lock.held())
            return false;

        // The line that would take the log past its limit starts a new one.
        // A log that is empty stays: one line longer than the limit is kept.
        std::error_code noLogYet;
        const auto size = fs::file_size (fs::u8path (logPath), noLogYet);

        if (! noLogYet && size > 0 && size + line.size() > rotateBytes)
            if (! logfile::replaceFile (logPath, rotatedPath (logPath)))
                return false;

        return logfile::appendWhole (logPath, line);
    }
    catch (...)
    {
        // Out of memory for the line, or a path the system cannot take: the
        // job has ended all the same.
        return false;
    }
}

std::vector<JobRecord> JobLog::last (std::size_t count) const
{
    std::vector<JobRecord> newestFirst;

    if (logPath.empty() || count == 0)
        return newestFirst;

    try
    {
        // Kept from moving to jobs.log.1 between reading one and the other.
        const logfile::Lock lock (lockPath (logPath), logfile::Lock::Kind::shared);

        addTail (logPath, count, newestFirst);
        addTail (rotatedPath (logPath), count, newestFirst);
    }
    catch (...)
    {
        // What was read so far is still the log's end.
    }

    std::reverse (newestFirst.begin(), newestFirst.end());
    return newestFirst;
}

} // namespace vx40jobs
