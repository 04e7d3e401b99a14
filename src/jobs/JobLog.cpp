#include "JobLog.h"

#include "UnitManifest.h"

#include "JsonWriter.h"
#include "LogFile.h"

#include <serial/TextConversion.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace vx40::jobs
{

namespace fs = std::filesystem;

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

        // Lines from before causes were recorded have none: it stays unknown.
        if (object->hasProperty ("cause"))
        {
            const auto cause = object->getProperty ("cause");
            record.cause = cause.isVoid() ? std::string (causeName (Cause::none)) : cause.toString().toStdString();
        }

        if (auto* holder = object->getProperty ("holder").getDynamicObject())
            record.holder = serial::ProcessRecord { static_cast<long> (static_cast<juce::int64> (holder->getProperty ("pid"))),
                                                    holder->getProperty ("name").toString().toStdString() };

        record.group = text ("group");

        if (auto* unit = object->getProperty ("unit").getDynamicObject())
        {
            protocol::UnitIdentity identity;

            for (const auto& field : protocol::identityFields())
                if (const auto value = unit->getProperty (field.key); value.isString())
                    identity.*field.member = value.toString().toStdString();

            record.unit = std::move (identity);
        }

        if (const auto* files = object->getProperty ("files").getArray())
            for (const auto& file : *files)
            {
                LoggedFile logged { file["deviceFile"].toString().toStdString(), file["fate"].toString().toStdString() };

                if (file.hasProperty ("size") && file.hasProperty ("sha256"))
                {
                    logged.size = static_cast<uint64_t> (static_cast<juce::int64> (file["size"]));
                    logged.sha256 = file["sha256"].toString().toStdString();
                }

                record.files.push_back (std::move (logged));
            }

        if (const auto tries = object->getProperty ("tries"); tries.isInt() || tries.isInt64())
            record.tries = std::max (0, static_cast<int> (tries));

        record.bundleSha256 = text ("bundleSha256");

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
        case Outcome::dryRun:           return "dryRun";
    }

    return "";
}

std::optional<Outcome> outcomeFromName (const std::string& name)
{
    // The enumerators run from succeeded to dryRun without gaps.
    for (auto i = static_cast<int> (Outcome::succeeded); i <= static_cast<int> (Outcome::dryRun); ++i)
        if (name == outcomeName (static_cast<Outcome> (i)))
            return static_cast<Outcome> (i);

    return std::nullopt;
}

std::string shownEndTime (const std::string& recordTime)
{
    if (recordTime.size() < 19 || recordTime[10] != 'T')
        return recordTime;

    return recordTime.substr (0, 10) + " " + recordTime.substr (11, 8);
}

std::string timestampNow()
{
    return juce::Time::getCurrentTime().toISO8601 (true).toStdString();
}

JobRecord jobRecord (JobKind job, const std::wstring& portIdentity, const std::wstring& portName,
                     const std::string& deviceFile, const std::string& localFile)
{
    JobRecord record;
    record.portIdentity = serial::text::toUtf8 (portIdentity);
    record.portName = serial::text::toUtf8 (portName);
    record.job = jobKindName (job);
    record.deviceFile = deviceFile;
    record.localFile = localFile;
    return record;
}

void recordResult (JobRecord& record, const JobResult& result, double seconds)
{
    // The job tells the file bytes it moved: its progress may run over more
    // than the file (a gong write with its read-back counts both halves).
    record.time = timestampNow();
    record.bytes = result.fileBytes;
    record.seconds = seconds;
    record.outcome = outcomeName (result.outcome);
    record.status = result.status;
    record.cause = causeName (result.cause);
    record.holder = result.holder;
    record.group = result.group;
}

JsonObject& addCause (JsonObject& object, const std::string& cause, const std::optional<serial::ProcessRecord>& holder,
                      const std::string& group)
{
    if (cause.empty())
        return object;

    // A success has no cause: null says so to a script, which need not know the name "none".
    if (cause == causeName (Cause::none))
        object.addNull ("cause");
    else
        object.add ("cause", cause);

    if (holder.has_value())
        object.add ("holder", JsonObject().add ("name", holder->name).add ("pid", static_cast<int64_t> (holder->pid)));

    if (! group.empty())
        object.add ("group", group);

    return object;
}

std::string jobLogLine (const JobRecord& record)
{
    JsonObject line;
    line.add ("time", record.time)
        .add ("portIdentity", record.portIdentity)
        .add ("portName", record.portName)
        .add ("job", record.job)
        .add ("deviceFile", record.deviceFile)
        .add ("localFile", record.localFile)
        .add ("bytes", record.bytes)
        .addSeconds ("seconds", record.seconds)
        .add ("outcome", record.outcome)
        .add ("status", record.status);

    addCause (line, record.cause, record.holder, record.group);

    if (record.unit.has_value())
        line.add ("unit", unitIdentityJson (*record.unit));

    if (record.unit.has_value() || ! record.files.empty())
        line.add ("files", loggedFilesJson (record.files));

    if (record.tries > 0)
        line.add ("tries", static_cast<int64_t> (record.tries));

    if (! record.bundleSha256.empty())
        line.add ("bundleSha256", record.bundleSha256);

    return line.line();
}

JsonObject unitIdentityJson (const protocol::UnitIdentity& identity)
{
    JsonObject object;
    addIdentity (object, identity);
    return object;
}

JsonArray loggedFilesJson (const std::vector<LoggedFile>& files)
{
    JsonArray array;

    for (const auto& file : files)
    {
        JsonObject object;
        object.add ("deviceFile", file.deviceFile).add ("fate", file.fate);

        if (file.size.has_value())
            object.add ("size", *file.size).add ("sha256", file.sha256);

        if (file.unitText.has_value())
            object.add ("unitText", *file.unitText);

        array.add (object);
    }

    return array;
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

} // namespace vx40::jobs
