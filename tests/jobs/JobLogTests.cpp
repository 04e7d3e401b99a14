// The job log: one JSON line per job, appended whole by the window, by
// several vx40ctl processes and by several threads of one at once, moved to
// jobs.log.1 past its limit, and read back from its end.

#include <jobs/JobLog.h>
#include <jobs/JsonWriter.h>

#include "PrivateStateHome.h"
#include "ScopedEnvironment.h"
#include "TemporaryDirectory.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <limits>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vx40::test
{

using namespace vx40::jobs;
namespace fs = std::filesystem;

namespace
{
    JobRecord recordNumber (int writer, int number)
    {
        JobRecord r;
        r.time = "2026-12-16T17:02:11.250+01:00";
        r.portIdentity = "/dev/serial/by-id/usb-Orvek_VX40_00" + std::to_string (writer) + "-if02-port0";
        r.portName = "VX40 AT PORT (ttyUSB" + std::to_string (writer) + ")";
        r.job = "write-gong";
        r.deviceFile = "gong.mp3";
        r.localFile = "/home/op/gongs/site " + std::to_string (number) + ".mp3";
        r.bytes = 1000 + static_cast<uint64_t> (number);
        r.seconds = 1.5;
        r.outcome = "succeeded";
        r.status = "Gong file written " + std::to_string (writer) + "/" + std::to_string (number);
        return r;
    }

    std::string fileText (const fs::path& path)
    {
        std::ifstream in (path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::vector<std::string> linesOf (const fs::path& path)
    {
        std::vector<std::string> lines;
        std::istringstream in (fileText (path));
        for (std::string line; std::getline (in, line);)
            lines.push_back (line);
        return lines;
    }

    /** The line as JSON, or a void var when it is no JSON object. */
    juce::var parsedLine (const std::string& line)
    {
        juce::var parsed;
        if (juce::JSON::parse (juce::String::fromUTF8 (line.data(), (int) line.size()), parsed).failed()
            || ! parsed.isObject())
            return {};
        return parsed;
    }

    void expectSameRecord (const JobRecord& a, const JobRecord& b)
    {
        EXPECT_EQ (a.time, b.time);
        EXPECT_EQ (a.portIdentity, b.portIdentity);
        EXPECT_EQ (a.portName, b.portName);
        EXPECT_EQ (a.job, b.job);
        EXPECT_EQ (a.deviceFile, b.deviceFile);
        EXPECT_EQ (a.localFile, b.localFile);
        EXPECT_EQ (a.bytes, b.bytes);
        EXPECT_DOUBLE_EQ (a.seconds, b.seconds);
        EXPECT_EQ (a.outcome, b.outcome);
        EXPECT_EQ (a.status, b.status);
    }

    /** The size of the line `record` takes in a log. */
    std::size_t lineSize (const JobRecord& record)
    {
        TemporaryDirectory scratch;
        const JobLog log ((scratch / "jobs.log").string());
        EXPECT_TRUE (log.append (record));
        return static_cast<std::size_t> (fs::file_size (log.path()));
    }

    const JobRecord& fillerRecord()
    {
        static const JobRecord filler = []
        {
            auto r = recordNumber (99, 0);
            r.status = "filler";
            return r;
        }();
        return filler;
    }

    /** A log `size` bytes long of whole lines of fillerRecord(), each padded in
        its status so that the lines come out at exactly that size. Returns the
        number of lines. */
    std::size_t writeFillerLog (const fs::path& path, std::size_t size)
    {
        TemporaryDirectory scratch;
        const JobLog lineMaker ((scratch / "line.log").string());
        EXPECT_TRUE (lineMaker.append (fillerRecord()));
        const auto bare = fileText (lineMaker.path());
        const auto padAt = bare.find ("filler\"") + 6;
        const auto lineLength = bare.size() + 200;

        std::string text;
        std::size_t lines = 0;

        while (text.size() < size)
        {
            // The last line takes what is left; none can be shorter than the bare record.
            const auto left = size - text.size();
            const auto want = left < lineLength + bare.size() ? left : lineLength;
            text += std::string (bare).insert (padAt, want - bare.size(), '.');
            ++lines;
        }

        EXPECT_EQ (text.size(), size);
        std::ofstream (path, std::ios::binary) << text;
        return lines;
    }
}

//==============================================================================
TEST (JobLog, RecordsComeBackAsTheyWereWithTheirKeysOnOneLineEach)
{
    TemporaryDirectory folder;
    const JobLog log ((folder / "state" / "vx40-configurator" / "jobs.log").string());

    JobRecord plain = recordNumber (1, 1);

    JobRecord awkward;
    awkward.time = "2026-03-29T02:30:00.000-03:30";
    awkward.portIdentity = "usb:0403:6001:A9\"X\\1";
    awkward.portName = "VX40 AT PORT (K\xc3\xb6ln \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x94\x94)";
    awkward.job = "save-gong";
    awkward.deviceFile = "gong.mp3";
    awkward.localFile = "/home/op/\"quoted\"\n\tsecond line\\back\\slash.mp3";
    awkward.bytes = 5'000'000'000ull;
    awkward.seconds = 12.3456789;
    awkward.outcome = "transferFailed";
    awkward.status = "ERROR: couldn't read gong file: \"CME ERROR\"\r\nbell\x07 end";

    JobRecord empty;   // a job on no port, before anything was known

    for (const auto* record : { &plain, &awkward, &empty })
        ASSERT_TRUE (log.append (*record));

    // One line a record, each a JSON object with the log's keys and nothing else.
    const auto lines = linesOf (log.path());
    ASSERT_EQ (lines.size(), 3u);

    for (const auto& line : lines)
    {
        const auto parsed = parsedLine (line);
        ASSERT_TRUE (parsed.isObject()) << line;

        std::set<std::string> keys;
        for (const auto& property : parsed.getDynamicObject()->getProperties())
            keys.insert (property.name.toString().toStdString());

        EXPECT_EQ (keys, (std::set<std::string> { "time", "portIdentity", "portName", "job", "deviceFile",
                                                  "localFile", "bytes", "seconds", "outcome", "status" }));
        EXPECT_TRUE (parsed["bytes"].isInt() || parsed["bytes"].isInt64()) << line;
        EXPECT_TRUE (parsed["seconds"].isDouble() || parsed["seconds"].isInt()) << line;
    }

    // JSON has no "\a": a bell in a status is written as other readers of the log can read it.
    EXPECT_NE (lines[1].find ("bell\\u0007 end"), std::string::npos) << lines[1];
    // Seconds to the millisecond.
    EXPECT_NE (lines[1].find ("\"seconds\": 12.346,"), std::string::npos) << lines[1];
    // Names stay readable in the file: UTF-8 as they are, not escaped.
    EXPECT_NE (lines[1].find ("\"" + awkward.portName + "\""), std::string::npos) << lines[1];

    const auto back = log.last (10);
    ASSERT_EQ (back.size(), 3u);
    expectSameRecord (back[0], plain);
    auto awkwardAsKept = awkward;
    awkwardAsKept.seconds = 12.346;
    expectSameRecord (back[1], awkwardAsKept);
    expectSameRecord (back[2], empty);
}

TEST (JobLog, SecondsAreWrittenWithExactlyThreeDecimals)
{
    // JUCE's own writer prints a double with fifteen digits: 9.324999999999999.
    const std::pair<double, const char*> cases[] = {
        { 9.324999999999999, "9.325" },
        { 9.325, "9.325" },
        { 0.0, "0.000" },
        { 3.0, "3.000" },
        { 0.0004, "0.000" },
        { 0.0005, "0.001" },
        { 12.3456789, "12.346" },
        { 59.9996, "60.000" },
        { 1234567.891, "1234567.891" },
        { -0.25, "-0.250" },
        { 1e300, "3600000000.000" },
        { std::numeric_limits<double>::infinity(), "3600000000.000" },
        { std::numeric_limits<double>::quiet_NaN(), "0.000" },
    };

    TemporaryDirectory folder;
    const JobLog log ((folder / "jobs.log").string());

    for (const auto& [seconds, text] : cases)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (jobs::jsonSeconds (seconds), text);

        auto record = recordNumber (1, 1);
        record.seconds = seconds;
        EXPECT_NE (jobLogLine (record).find (std::string ("\"bytes\": 1001, \"seconds\": ") + text + ", \"outcome\""),
                   std::string::npos) << jobLogLine (record);

        // The log reads it back.
        ASSERT_TRUE (log.append (record));
        EXPECT_DOUBLE_EQ (log.last (1).at (0).seconds, std::stod (text));
    }
}

TEST (JobLog, EveryOutcomeHasANameThatLeadsBackToIt)
{
    std::set<std::string> names;

    for (auto i = static_cast<int> (Outcome::succeeded); i <= static_cast<int> (Outcome::dryRun); ++i)
    {
        const auto outcome = static_cast<Outcome> (i);
        const std::string name = outcomeName (outcome);

        EXPECT_FALSE (name.empty()) << i;
        EXPECT_TRUE (names.insert (name).second) << name << " names two outcomes";
        EXPECT_EQ (outcomeFromName (name), outcome) << name;
    }

    EXPECT_EQ (std::string (outcomeName (Outcome::succeeded)), "succeeded");
    EXPECT_EQ (std::string (outcomeName (Outcome::portFailed)), "portFailed");
    EXPECT_EQ (std::string (outcomeName (Outcome::localFileFailed)), "localFileFailed");

    for (const auto* unknown : { "", "Succeeded", "port-failed", "succeeded " })
        EXPECT_FALSE (outcomeFromName (unknown).has_value()) << '"' << unknown << '"';
}

TEST (JobLog, TheCauseAndWhatItNamesComeBackAndOldLinesWithoutOneStillParse)
{
    TemporaryDirectory folder ("vx40-log");
    const auto path = folder.path() / "jobs.log";
    const JobLog log (path.string());

    // Through the record the window and vx40ctl make of a result.
    JobResult busy { Outcome::portFailed, "[ERROR]:Error opening serial port: in use by cutecom (process 4242)", {} };
    busy.cause = Cause::busy;
    busy.holder = serial::ProcessRecord { 4242, "cute\"com\n" };

    JobResult denied { Outcome::portFailed, "[ERROR]:Error opening serial port: no permission", {} };
    denied.cause = Cause::permissionDenied;
    denied.group = "dialout";

    JobResult written { Outcome::succeeded, "Gong file written", {} };

    for (const JobResult* result : { &busy, &denied, &written })
    {
        auto record = recordNumber (1, 1);
        recordResult (record, *result, 2.0);
        ASSERT_TRUE (log.append (record));
    }

    // A line from before causes were kept.
    {
        std::ofstream old (path, std::ios::binary | std::ios::app);
        old << "{\"time\": \"2026-01-02T03:04:05.000+01:00\", \"job\": \"read-list\", \"outcome\": \"openFailed\", "
               "\"status\": \"ERROR: couldn't open file\", \"bytes\": 0, \"seconds\": 1.000}\n";
    }

    const auto text = fileText (path);
    EXPECT_NE (text.find ("\"cause\": \"busy\", \"holder\": {\"name\": \"cute\\\"com\\n\", \"pid\": 4242}}\n"),
               std::string::npos) << text;
    EXPECT_NE (text.find ("\"cause\": \"permissionDenied\", \"group\": \"dialout\"}\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("\"status\": \"Gong file written\", \"cause\": null}\n"), std::string::npos) << text;

    const auto records = log.last (10);
    ASSERT_EQ (records.size(), 4u);

    EXPECT_EQ (records[0].cause, "busy");
    ASSERT_TRUE (records[0].holder.has_value());
    EXPECT_EQ (records[0].holder->pid, 4242);
    EXPECT_EQ (records[0].holder->name, "cute\"com\n");
    EXPECT_EQ (records[0].group, "");

    EXPECT_EQ (records[1].cause, "permissionDenied");
    EXPECT_FALSE (records[1].holder.has_value());
    EXPECT_EQ (records[1].group, "dialout");

    EXPECT_EQ (records[2].cause, "none");
    EXPECT_EQ (records[2].outcome, "succeeded");

    // The old line: its cause is not known, and is not made up when it is written again.
    EXPECT_EQ (records[3].status, "ERROR: couldn't open file");
    EXPECT_EQ (records[3].cause, "");
    EXPECT_EQ (jobLogLine (records[3]).find ("cause"), std::string::npos) << jobLogLine (records[3]);

    // What was read is written as it was.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NE (text.find (jobLogLine (records[i])), std::string::npos) << jobLogLine (records[i]);
}

TEST (JobLog, TimestampIsLocalTimeWithItsZoneToTheMillisecond)
{
    const auto before = juce::Time::getCurrentTime().toMilliseconds();
    const auto stamp = timestampNow();
    const auto after = juce::Time::getCurrentTime().toMilliseconds();

    EXPECT_TRUE (std::regex_match (stamp, std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}([+-]\d\d:\d\d|Z))")))
        << stamp;

    // The zone makes the time one instant; the wall-clock part is the local time.
    const auto parsed = juce::Time::fromISO8601 (stamp);
    EXPECT_GE (parsed.toMilliseconds(), before) << stamp;
    EXPECT_LE (parsed.toMilliseconds(), after) << stamp;
    EXPECT_EQ (stamp.substr (11, 2), juce::String::formatted ("%02d", parsed.getHours()).toStdString()) << stamp;
}

TEST (JobLog, DefaultPathFollowsTheXdgStateFolderElseHome)
{
    struct Case
    {
        std::optional<std::string> stateHome, home;
        std::string expected;
    };

    const Case cases[] = {
        { "/var/state/op",  "/home/op", "/var/state/op/vx40-configurator/jobs.log" },
        { "/var/state/op",  std::nullopt, "/var/state/op/vx40-configurator/jobs.log" },
        { std::nullopt,     "/home/op", "/home/op/.local/state/vx40-configurator/jobs.log" },
        { "",               "/home/op", "/home/op/.local/state/vx40-configurator/jobs.log" },
        // The XDG base directories say a relative XDG_STATE_HOME is ignored.
        { "relative/state", "/home/op", "/home/op/.local/state/vx40-configurator/jobs.log" },
        { std::nullopt,     std::nullopt, "" },
        { "relative/state", "", "" },
    };

    for (const auto& c : cases)
    {
        const ScopedEnvironment stateHome ("XDG_STATE_HOME", c.stateHome);
        const ScopedEnvironment home ("HOME", c.home);

        EXPECT_EQ (JobLog::defaultPath(), c.expected)
            << "XDG_STATE_HOME=" << c.stateHome.value_or ("(unset)") << " HOME=" << c.home.value_or ("(unset)");
        EXPECT_EQ (JobLog().path(), c.expected);
    }
}

TEST (JobLog, AnUnwritableLogGivesFalseAndNothingElse)
{
    TemporaryDirectory folder;
    std::ofstream (folder / "a file") << "not a folder";
    fs::create_directories (folder / "a folder" / "jobs.log");

    const std::string unwritable[] = {
        (folder / "a file" / "jobs.log").string(),           // a file where the folder should be
        (folder / "a file" / "deeper" / "jobs.log").string(),
        (folder / "a folder" / "jobs.log").string(),         // a folder where the log should be
        "",                                                  // no place could be told
    };

    for (const auto& path : unwritable)
    {
        const JobLog log (path);
        EXPECT_FALSE (log.append (recordNumber (1, 1))) << path;
        EXPECT_TRUE (log.last (5).empty()) << path;
    }

    EXPECT_EQ (fileText (folder / "a file"), "not a folder");
}

TEST (JobLog, AShortWriteLeavesNoPieceOfTheLine)
{
    TemporaryDirectory folder;
    const JobLog log ((folder / "jobs.log").string());
    ASSERT_TRUE (log.append (recordNumber (1, 1)));
    const auto before = fileText (log.path());

    // A file size limit just past the log's end: the next line's write stops
    // there, as on a disk that fills up. In a child, so the limit stays there.
    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        std::signal (SIGXFSZ, SIG_IGN);   // the write then comes back short instead of ending the process
        const rlimit limit { before.size() + 40, before.size() + 40 };
        ::setrlimit (RLIMIT_FSIZE, &limit);
        ::_exit (log.append (recordNumber (1, 2)) ? 1 : 0);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "the append said it wrote a line that did not fit";

    EXPECT_EQ (fileText (log.path()), before);
    ASSERT_TRUE (log.append (recordNumber (1, 3)));
    const auto back = log.last (5);
    ASSERT_EQ (back.size(), 2u);
    expectSameRecord (back[1], recordNumber (1, 3));
}

TEST (JobLog, TheLineThatWouldPassTheLimitStartsANewLog)
{
    const auto record = recordNumber (7, 7);
    const auto size = lineSize (record);

    struct Case { const char* name; std::size_t logSize; bool rotates; };

    const Case cases[] = {
        { "the line fits exactly",       JobLog::rotateBytes - size,     false },
        { "one byte too many",           JobLog::rotateBytes - size + 1, true },
        { "already past the limit",      JobLog::rotateBytes + 5000,     true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryDirectory folder;
        const JobLog log ((folder / "jobs.log").string());
        writeFillerLog (log.path(), c.logSize);
        std::ofstream (log.path() + ".1") << "an older rotation\n";
        const auto old = fileText (log.path());

        ASSERT_TRUE (log.append (record));

        if (c.rotates)
        {
            EXPECT_EQ (fileText (log.path() + ".1"), old) << "the log moves whole, replacing the older one";
            EXPECT_EQ (fs::file_size (log.path()), size);
        }
        else
        {
            EXPECT_EQ (fs::file_size (log.path()), JobLog::rotateBytes);
            EXPECT_EQ (fileText (log.path() + ".1"), "an older rotation\n");
        }

        ASSERT_FALSE (log.last (1).empty());
        expectSameRecord (log.last (1).back(), record);
    }

    // A line longer than the limit on its own is still kept, in a log of its own.
    TemporaryDirectory folder;
    const JobLog log ((folder / "jobs.log").string());
    auto huge = record;
    huge.status.assign (JobLog::rotateBytes + 10, 'x');
    ASSERT_TRUE (log.append (huge));
    ASSERT_TRUE (log.append (record));
    EXPECT_EQ (log.last (2).front().status, huge.status);
    EXPECT_EQ (fs::file_size (log.path()), size);
}

TEST (JobLog, LastReadsAcrossTheRotationAndSkipsGarbledLines)
{
    TemporaryDirectory folder;
    const JobLog log ((folder / "jobs.log").string());

    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE (log.append (recordNumber (1, i)));

    ASSERT_TRUE (fs::copy_file (log.path(), log.path() + ".1"));
    fs::remove (log.path());

    ASSERT_TRUE (log.append (recordNumber (1, 10)));
    std::ofstream (log.path(), std::ios::app) << "{\"time\": \"2026-12-16T17:0\n"    // cut off
                                              << "not json at all\n"
                                              << "[1, 2, 3]\n"
                                              << "\n";
    ASSERT_TRUE (log.append (recordNumber (1, 11)));
    ASSERT_TRUE (log.append (recordNumber (1, 12)));

    const auto numbers = [] (const std::vector<JobRecord>& records)
    {
        std::vector<uint64_t> n;
        for (const auto& r : records)
            n.push_back (r.bytes - 1000);
        return n;
    };

    EXPECT_EQ (numbers (log.last (2)), (std::vector<uint64_t> { 11, 12 }));
    EXPECT_EQ (numbers (log.last (3)), (std::vector<uint64_t> { 10, 11, 12 }));
    EXPECT_EQ (numbers (log.last (5)), (std::vector<uint64_t> { 8, 9, 10, 11, 12 }));
    EXPECT_EQ (numbers (log.last (100)), (std::vector<uint64_t> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }));
    EXPECT_TRUE (log.last (0).empty());

    // Only the rotated log there: what it holds.
    fs::remove (log.path());
    EXPECT_EQ (numbers (log.last (3)), (std::vector<uint64_t> { 7, 8, 9 }));

    // Nothing there at all.
    fs::remove (log.path() + ".1");
    EXPECT_TRUE (log.last (3).empty());
}

TEST (JobLog, LastFindsLinesThatStraddleTheChunksItReads)
{
    TemporaryDirectory folder;
    const JobLog log ((folder / "jobs.log").string());

    // Lines of many lengths, some longer than a chunk of the end that is read at a time.
    std::string status;
    for (int i = 0; i < 400; ++i)
    {
        auto r = recordNumber (2, i);
        r.status = std::string (static_cast<std::size_t> ((i * 7919) % 3000), static_cast<char> ('a' + i % 26));
        if (i % 97 == 0)
            r.status.assign (70'000 + static_cast<std::size_t> (i), 'L');
        ASSERT_TRUE (log.append (r));
    }

    const auto all = log.last (1000);
    ASSERT_EQ (all.size(), 400u);

    for (std::size_t count : { 1u, 2u, 25u, 97u, 98u, 399u, 400u })
    {
        const auto tail = log.last (count);
        ASSERT_EQ (tail.size(), count);

        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ (tail[i].bytes, all[400 - count + i].bytes) << count << " " << i;
    }

    for (int i = 0; i < 400; ++i)
        EXPECT_EQ (all[static_cast<std::size_t> (i)].bytes, 1000u + static_cast<uint64_t> (i));
}

//==============================================================================
namespace
{
    /** Every line of both files parses, and holds each writer's records once
        (lines of fillerRecord() aside). */
    void expectEveryRecordOnceAndWhole (const JobLog& log, int writers, int perWriter)
    {
        std::set<std::pair<std::string, uint64_t>> seen;

        for (const auto& path : { log.path() + ".1", log.path() })
        {
            if (! fs::exists (path))
                continue;

            for (const auto& line : linesOf (path))
            {
                const auto parsed = parsedLine (line);
                ASSERT_TRUE (parsed.isObject()) << "a broken line in " << path << ": " << line.substr (0, 200);

                if (parsed["portName"].toString().toStdString() == fillerRecord().portName)
                    continue;

                EXPECT_TRUE (seen.insert ({ parsed["portName"].toString().toStdString(),
                                            static_cast<uint64_t> (static_cast<juce::int64> (parsed["bytes"])) }).second)
                    << "twice: " << line;
            }
        }

        EXPECT_EQ (seen.size(), static_cast<std::size_t> (writers * perWriter));
    }

    std::size_t fillerLinesIn (const std::string& path)
    {
        std::size_t count = 0;
        for (const auto& line : linesOf (path))
            if (parsedLine (line)["portName"].toString().toStdString() == fillerRecord().portName)
                ++count;
        return count;
    }
}

TEST (JobLog, ThreadsAppendingAtOnceAcrossARotationLoseNothing)
{
    TemporaryDirectory folder;
    fs::create_directory (folder / "vx40-configurator");
    const auto path = (folder / "vx40-configurator" / "jobs.log").string();
    constexpr int writers = 8, perWriter = 200;

    // The log is 16 KB short of its limit and the writers start at once: the
    // log passes its limit while all of them append, and exactly one may move
    // it. Threads of one process must exclude each other as processes do (a
    // lock of the whole process would let two of them move the log, the
    // second over the first's jobs.log.1).
    const auto fillerLines = writeFillerLog (path, JobLog::rotateBytes - 16 * 1024);

    std::vector<std::thread> threads;
    std::atomic<int> failed { 0 };
    std::atomic<int> waiting { writers };

    for (int w = 0; w < writers; ++w)
    {
        threads.emplace_back ([&, w]
        {
            const JobLog log (path);   // each thread its own, as each job makes its own

            for (--waiting; waiting > 0;)
                std::this_thread::yield();

            for (int i = 0; i < perWriter; ++i)
            {
                auto r = recordNumber (w, i);
                r.status.assign (static_cast<std::size_t> (100 + (i * 131) % 5000), 'x');
                if (! log.append (r))
                    ++failed;
            }
        });
    }

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (failed, 0);
    expectEveryRecordOnceAndWhole (JobLog (path), writers, perWriter);
    EXPECT_EQ (fillerLinesIn (path + ".1"), fillerLines);
}

TEST (JobLog, ProcessesAppendingAtOnceAcrossARotationLoseNothing)
{
    TemporaryDirectory folder;
    const JobLog log ((folder / "jobs.log").string());

    // The log is 16 KB short of its limit and the writers start at once (when
    // the gate's pipe closes): the log passes its limit while all of them
    // append, and exactly one may move it.
    const auto fillerLines = writeFillerLog (log.path(), JobLog::rotateBytes - 16 * 1024);

    constexpr int writers = 6, perWriter = 150;
    std::vector<pid_t> children;
    int gate[2];
    ASSERT_EQ (::pipe (gate), 0);

    for (int w = 0; w < writers; ++w)
    {
        const auto child = ::fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            ::close (gate[1]);
            char none;
            while (::read (gate[0], &none, 1) < 0 && errno == EINTR) {}

            int failures = 0;
            for (int i = 0; i < perWriter; ++i)
                failures += log.append (recordNumber (w, i)) ? 0 : 1;
            ::_exit (failures == 0 ? 0 : 1);
        }

        children.push_back (child);
    }

    ::close (gate[0]);
    ::close (gate[1]);   // open

    for (const auto child : children)
    {
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "a writer's append failed";
    }

    ASSERT_TRUE (fs::exists (log.path() + ".1")) << "the log was not moved at its limit";
    EXPECT_LE (fs::file_size (log.path() + ".1"), JobLog::rotateBytes);

    // The old lines all went along to jobs.log.1 (a second move would have lost them).
    EXPECT_EQ (fillerLinesIn (log.path() + ".1"), fillerLines);

    expectEveryRecordOnceAndWhole (log, writers, perWriter);
}

} // namespace vx40::test
