// vx40-bench: how long the device jobs take against a device at 115200 baud,
// and what they cost in CPU time and memory.
//
// The device simulator runs in this process on a pseudo-terminal, paced at
// 11,520 bytes a second in both directions (115200 baud, 8N1: ten bits on the
// line per byte). Every row runs one job of the jobs layer exactly as the
// window and vx40ctl run it (port opened, device file opened, the transfer,
// device file closed, port closed), timed over that whole span:
//
//   gong write    writeGong from a local file
//   gong save     saveGong to a local file
//   list write    writePhoneList (which reads the list back to check it)
//   list read     readPhoneList
//
// and then a unit bundle (a list and two gongs, read back) applied to 1, 4
// and 8 units at once, as vx40ctl unit apply runs it; units checked against
// it (one, and eight at once), and it applied only where it differs.
//
// Each gong size is written and then saved back (a round trip); each list
// size likewise. The data is checked byte for byte: what the device stored
// after a write, what came back from a read. A failed transfer or a mismatch
// makes the program exit with 1; timing never does.
//
// Then some of the same jobs go through the network, beside their local rows
// of the same run: Debian's ser2net on 127.0.0.1 in front of the simulator's
// line, reached as rfc2217:// and socket:// (a 1 MB gong write, a 256 KB gong
// save, the 64 KB list written and read), and a 256 KB gong write through a
// relay that holds every byte 50 ms each way (a far site). The line is the
// same 115200 baud, so a network port should cost next to nothing on top.
//
// Last, the fit-out report made from a 10 MB job log (report_bench.cpp).
//
// --soak N runs N jobs in a row instead, alternating all four against the
// unpaced simulator, and prints whether every one succeeded and how open file
// descriptors and resident memory moved.
//
// Usage: vx40-bench [--quick] [--gong-sizes 4K,64K,...] [--list-sizes 1K,...] [--soak N]

#include <jobs/DeviceRuns.h>
#include <jobs/DeviceJobs.h>
#include <jobs/LocalFiles.h>
#include <jobs/UnitBundle.h>
#include <jobs/UnitCheck.h>
#include <jobs/UnitJobs.h>
#include <protocol/DeviceFileClient.h>
#include <protocol/DevicePauses.h>
#include <protocol/TransferLimits.h>
#include <serial/SerialPort.h>

#include "report_bench.h"

#include <DelayProxy.h>
#include <DeviceSimulator.h>
#include <Ser2Net.h>
#include <TemporaryDirectory.h>
#include <TestBytes.h>

#include <juce_core/juce_core.h>

#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

namespace vx40::bench
{

namespace fs = std::filesystem;

namespace
{

//==============================================================================
// The line and the goals.

constexpr double ratioGoal = 1.05;        // seconds / floor
constexpr double cpuGoalPercent = 2.0;    // CPU time / wall time while waiting on the device
constexpr uint64_t memorySlackBytes = 4ull * 1024 * 1024;
constexpr double fleetRatioGoal = 1.10;   // N devices at once / one device

//==============================================================================
// The floor of each job: the sum of the fixed pauses it made (counted by the
// device-file client as it makes them from its one table, so the floor cannot
// drift from what the jobs do) plus the file data's time
// on the line, bytes / 11,520 s, less the part of the data time that runs
// during a pause: a read's data starts to flow while the program still sleeps
// the pause after AT+FSREAD; a write's last bytes drain from the port's buffer
// while it sleeps the pause after the text (100 ms) or the data (500 ms). The
// command lines and the short answers (a few dozen bytes, a few ms on the
// line) are left out, so a ratio a little above 1 is the best any run can do.

enum class Operation { gongWrite, gongSave, listWrite, listRead };

const char* operationName (Operation op)
{
    switch (op)
    {
        case Operation::gongWrite: return "gong write";
        case Operation::gongSave:  return "gong save";
        case Operation::listWrite: return "list write";
        case Operation::listRead:  return "list read";
    }
    return "?";
}

double floorSeconds (Operation op, uint64_t bytes, std::chrono::milliseconds paused)
{
    const auto dataSeconds = static_cast<double> (bytes) / protocol::lineBytesPerSecond;

    uint32_t pauseDuringDataMs = protocol::pauses::afterCommandMs;   // reads: the pause after AT+FSREAD
    if (op == Operation::listWrite)
        pauseDuringDataMs = protocol::pauses::afterTextMs;
    else if (op == Operation::gongWrite)
        pauseDuringDataMs = protocol::pauses::afterBinaryDataMs;

    const auto overlap = std::min (dataSeconds, pauseDuringDataMs / 1000.0);
    auto seconds = static_cast<double> (paused.count()) / 1000.0 + dataSeconds - overlap;

    // The list write then reads the list back: its data moves once more, as a read.
    if (op == Operation::listWrite)
        seconds += dataSeconds - std::min (dataSeconds, protocol::pauses::afterCommandMs / 1000.0);

    return seconds;
}

//==============================================================================
// Test data.

/** The gong data: the tests' bytes (every byte value first, then pseudo-random
    ones), produced in order so that it can be checked piece by piece. */
std::string gongData (size_t size)
{
    return test::binaryTestData (size);
}

/** A phone-number list of exactly `size` bytes: numbers, "#" comments (some
    with "OK" and "CONNECT" in them, one with UTF-8), "\n" line ends, nothing
    to trim at either end and one final "\n" -- so protocol::extractFileText gives it
    back unchanged. */
std::string phoneList (size_t size)
{
    static const char* const comments[] = {
        "# Reception, OK to call after 9",
        "# CONNECT to the night bell after 22:00",
        "# Zentrale M\xC3\xBCller / Stra\xC3\x9F" "e 12",
        "# Service desk",
    };

    std::mt19937 generator (11);
    std::string text;
    int line = 0;

    while (text.size() < size)
    {
        if (line % 8 == 0)
            text += comments[(line / 8) % 4];
        else
        {
            text += "+49";
            for (int digit = 0; digit < 10; ++digit)
                text += static_cast<char> ('0' + generator() % 10);
        }
        text += '\n';
        ++line;
    }

    if (size == 0)
        return text;

    text.resize (size);
    text.back() = '\n';

    // Nothing for the trim to take away before the final line feed.
    if (size >= 2 && (std::isspace (static_cast<unsigned char> (text[size - 2])) != 0))
        text[size - 2] = '0';

    return text;
}

//==============================================================================
// Measuring.

double cpuMs (int who)
{
    rusage usage {};
    ::getrusage (who, &usage);
    const auto ms = [] (const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms (usage.ru_utime) + ms (usage.ru_stime);
}

uint64_t peakResidentBytes()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    return static_cast<uint64_t> (usage.ru_maxrss) * 1024;   // Linux reports kilobytes
}

struct Row
{
    Operation operation;
    uint64_t bytes = 0;
    double seconds = 0;
    double floor = 0;
    double threadCpuMs = 0;    // the calling thread: the configurator's own work
    double processCpuMs = 0;   // the whole process, the simulator's thread included
    uint64_t peakRss = 0;
    std::string error;         // empty when the transfer worked
    bool dataOk = false;
};

/** Runs one job and times it from the port's opening to its closing, as the
    window and vx40ctl run it; `transfer` returns an error text or "". */
Row measure (Operation op, uint64_t bytes, const std::wstring& portName,
             const std::function<std::string (protocol::DeviceFileClient&)>& transfer)
{
    Row row;
    row.operation = op;
    row.bytes = bytes;

    const auto threadBefore = cpuMs (RUSAGE_THREAD);
    const auto processBefore = cpuMs (RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    auto paused = std::chrono::milliseconds (0);

    {
        serial::OpenError openError;
        const auto port = serial::openSerialPort (portName, openError);

        if (port == nullptr)
        {
            row.error = serial::describeOpenError (openError);
        }
        else
        {
            protocol::DeviceFileClient client (*port);
            row.error = transfer (client);
            paused = client.pausedFor();
        }
    }

    const auto end = std::chrono::steady_clock::now();
    row.floor = floorSeconds (op, bytes, paused);
    row.threadCpuMs = cpuMs (RUSAGE_THREAD) - threadBefore;
    row.processCpuMs = cpuMs (RUSAGE_SELF) - processBefore;
    row.seconds = std::chrono::duration<double> (end - start).count();
    return row;
}

//==============================================================================
// The four jobs.

const char* const gongFile = "gong.mp3";
const char* const listFile = "phone_numbers.txt";

/** A gong write as the front ends make one: the local file read once, its
    bytes written. The read is timed with the write, as it was when the job
    read the file itself. */
jobs::JobResult writeGongFromFile (protocol::DeviceFileClient& device, const fs::path& local)
{
    auto loaded = jobs::loadLocalFile (local.string(), jobs::LocalFileKind::gong);
    return loaded.succeeded() ? jobs::writeGong (device, jobs::GongSlot::first, jobs::DeviceBytes { std::move (loaded.data) }) : loaded;
}

jobs::JobResult writeGongFromFile (const std::wstring& port, const fs::path& local)
{
    auto loaded = jobs::loadLocalFile (local.string(), jobs::LocalFileKind::gong);
    return loaded.succeeded() ? jobs::writeGong (port, jobs::GongSlot::first, jobs::DeviceBytes { std::move (loaded.data) }) : loaded;
}

/** The job's status when it failed, "" when it succeeded. */
std::string failure (const jobs::JobResult& job)
{
    return job.succeeded() ? std::string() : job.status;
}

/** True when the file at `path` holds exactly `expected`, compared piece by piece. */
bool sameBytes (const fs::path& path, const std::string& expected)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<char> buffer (64 * 1024);
    size_t offset = 0;

    while (in)
    {
        in.read (buffer.data(), static_cast<std::streamsize> (buffer.size()));
        const auto got = static_cast<size_t> (in.gcount());
        if (got == 0)
            break;
        if (offset + got > expected.size() || std::memcmp (buffer.data(), expected.data() + offset, got) != 0)
            return false;
        offset += got;
    }

    return in.is_open() && offset == expected.size();
}

//==============================================================================
// The simulated device.

/** The simulator in this process, or (with --port and --device-dir) a
    vx40-sim program started by hand, so that the figures of this process are
    the configurator's alone. */
class Device
{
public:
    explicit Device (uint32_t bytesPerSecond = protocol::lineBytesPerSecond)
        : scratch (std::make_unique<test::TemporaryDirectory> ("vx40-bench")),
          filesDirectory (scratch->path() / "files"),
          simulator (std::make_unique<sim::DeviceSimulator> (options (scratch->path(), bytesPerSecond))),
          link (simulator->linkPath())
    {
    }

    Device (const std::string& externalLink, const std::string& externalFiles)
        : filesDirectory (externalFiles),
          link (externalLink)
    {
    }

    ~Device()
    {
        simulator.reset();   // before its directory goes
    }

    bool inProcess() const   { return simulator != nullptr; }

    /** The in-process simulator keeps every command line it got: a long run empties it now and then. */
    void forgetCommands()
    {
        if (simulator != nullptr)
            simulator->clearLog();
    }

    std::wstring portName() const
    {
        return std::wstring (link.begin(), link.end());
    }

    /** The device path a serial server opens (the simulator's link to its pseudo-terminal). */
    const std::string& linkPath() const   { return link; }

    fs::path filePath (const std::string& name) const   { return filesDirectory / name; }

    bool fileEquals (const std::string& name, const std::string& expected) const
    {
        return sameBytes (filePath (name), expected);
    }

    /** Puts the gong data of `size` bytes on the device directly (not over the line). */
    void putGong (const std::string& name, size_t size) const
    {
        std::ofstream out (filePath (name), std::ios::binary | std::ios::trunc);
        test::TestByteStream bytes;
        std::vector<char> buffer (64 * 1024);

        for (size_t done = 0; done < size;)
        {
            const auto step = std::min (buffer.size(), size - done);
            bytes.fill (buffer.data(), step);
            out.write (buffer.data(), static_cast<std::streamsize> (step));
            done += step;
        }
    }

    void putFile (const std::string& name, const std::string& content) const
    {
        std::ofstream out (filePath (name), std::ios::binary | std::ios::trunc);
        out.write (content.data(), static_cast<std::streamsize> (content.size()));
    }

private:
    static sim::SimulatorOptions options (const fs::path& dir, uint32_t bytesPerSecond)
    {
        sim::SimulatorOptions o;
        o.fileDirectory = (dir / "files").string();
        o.linkPath = (dir / "VX40_AT_PORT").string();
        o.bytesPerSecond = bytesPerSecond;
        return o;
    }

    std::unique_ptr<test::TemporaryDirectory> scratch;   // none for a simulator started by hand
    const fs::path filesDirectory;
    std::unique_ptr<sim::DeviceSimulator> simulator;
    const std::string link;
};

double megabytes (uint64_t bytes)   { return static_cast<double> (bytes) / (1024.0 * 1024.0); }

/** A temporary folder for the local gong files, removed at the end. */
struct ScratchDirectory : test::TemporaryDirectory
{
    ScratchDirectory() : test::TemporaryDirectory ("vx40-bench-local") {}
};

//==============================================================================
// Soak: many jobs in a row, watching for leaks.

size_t openFileDescriptors()
{
    size_t count = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator ("/proc/self/fd", error); ! error && it != fs::directory_iterator(); it.increment (error))
        ++count;
    return count;
}

uint64_t residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<uint64_t> (::sysconf (_SC_PAGESIZE));
}

int soak (int jobs)
{
    Device device (0);
    const auto port = device.portName();
    const ScratchDirectory scratch;

    const auto gong = gongData (16 * 1024);
    const auto list = phoneList (2048);
    const auto local = scratch / "local.mp3";
    std::ofstream (local, std::ios::binary).write (gong.data(), static_cast<std::streamsize> (gong.size()));
    device.putFile (listFile, list);
    device.putFile (gongFile, gong);

    std::printf ("vx40-bench --soak: %d jobs against the unpaced simulator, alternating\n"
                 "list read, list write, gong write, gong save (16 KB gong, 2 KB list)\n\n", jobs);
    std::printf ("%8s %10s %12s %9s\n", "jobs", "open fds", "resident MB", "failures");

    int failures = 0;
    std::string firstFailure;
    size_t fdsAfterWarmUp = 0;
    uint64_t rssAfterWarmUp = 0;
    const auto start = std::chrono::steady_clock::now();

    for (int i = 1; i <= jobs; ++i)
    {
        jobs::JobResult job;
        bool dataOk = true;

        switch (i % 4)
        {
            case 1: job = jobs::readPhoneList (port, listFile); dataOk = job.data == list; break;
            case 2: job = jobs::writePhoneList (port, listFile, jobs::DeviceBytes { list }); dataOk = device.fileEquals (listFile, list); break;
            case 3: job = writeGongFromFile (port, local); dataOk = device.fileEquals (gongFile, gong); break;
            default: job = jobs::saveGong (port, jobs::GongSlot::first, (scratch / "saved.mp3").string());
                     dataOk = sameBytes (scratch / "saved.mp3", gong); break;
        }

        if (! job.succeeded() || ! dataOk)
        {
            ++failures;
            if (firstFailure.empty())
                firstFailure = "job " + std::to_string (i) + ": " + (job.succeeded() ? "data differs" : job.status);
        }

        // The simulator's command log is its memory, not the jobs'.
        device.forgetCommands();

        // The first jobs warm up the allocator and the libraries' one-time state.
        if (i == 20)
        {
            fdsAfterWarmUp = openFileDescriptors();
            rssAfterWarmUp = residentBytes();
        }

        if (i == 1 || i == 20 || i % 100 == 0 || i == jobs)
            std::printf ("%8d %10zu %12.2f %9d\n", i, openFileDescriptors(), megabytes (residentBytes()), failures);
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const auto fds = openFileDescriptors();
    const auto rss = residentBytes();

    std::printf ("\n%d jobs in %.1f s, %d failed%s%s\n", jobs, seconds, failures,
                 firstFailure.empty() ? "" : "; first: ", firstFailure.c_str());
    if (jobs >= 20)
        std::printf ("after the first 20 jobs -> at the end: open fds %zu -> %zu, resident %.2f MB -> %.2f MB\n",
                     fdsAfterWarmUp, fds, megabytes (rssAfterWarmUp), megabytes (rss));

    return failures == 0 ? 0 : 1;
}

//==============================================================================
// Output.

std::string sizeText (uint64_t bytes)
{
    char text[32];
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        std::snprintf (text, sizeof text, "%llu MB", static_cast<unsigned long long> (bytes / (1024 * 1024)));
    else if (bytes >= 1024 && bytes % 1024 == 0)
        std::snprintf (text, sizeof text, "%llu KB", static_cast<unsigned long long> (bytes / 1024));
    else
        std::snprintf (text, sizeof text, "%llu B", static_cast<unsigned long long> (bytes));
    return text;
}

void printHeader()
{
    std::printf ("%-10s %6s %8s %8s %8s %7s | %9s %7s | %10s %7s | %8s  %s\n",
                 "operation", "size", "bytes", "seconds", "floor s", "ratio",
                 "thread ms", "% wall", "process ms", "% wall", "peak RSS", "data");
    std::printf ("%s\n", std::string (116, '-').c_str());
    std::fflush (stdout);
}

void printRow (const Row& row)
{
    const auto ratio = row.seconds / row.floor;
    const auto threadPercent = 100.0 * row.threadCpuMs / (row.seconds * 1000.0);
    const auto processPercent = 100.0 * row.processCpuMs / (row.seconds * 1000.0);

    const char* data = ! row.error.empty() ? "FAILED" : (row.dataOk ? "OK" : "MISMATCH");

    std::printf ("%-10s %6s %8llu %8.3f %8.3f %6.3f%s | %9.1f %6.2f%s | %10.1f %6.2f%s | %5.1f MB  %s",
                 operationName (row.operation), sizeText (row.bytes).c_str(),
                 static_cast<unsigned long long> (row.bytes),
                 row.seconds, row.floor, ratio, ratio > ratioGoal ? "!" : " ",
                 row.threadCpuMs, threadPercent, threadPercent > cpuGoalPercent ? "!" : " ",
                 row.processCpuMs, processPercent, processPercent > cpuGoalPercent ? "!" : " ",
                 megabytes (row.peakRss), data);

    if (! row.error.empty())
        std::printf (" (%s)", row.error.c_str());

    std::printf ("\n");
    std::fflush (stdout);
}

//==============================================================================
// The same jobs through the network, beside the local rows of this run.

constexpr double networkRatioGoal = 1.02;    // seconds / the local row's seconds
constexpr double slowLinkRatioGoal = 1.10;   // the same through 50 ms each way
constexpr auto slowLinkDelay = std::chrono::milliseconds (50);

struct NetworkCase
{
    Operation operation;
    uint64_t bytes;
    bool rfc2217;
    bool slowLink;   // through the delay relay in front of ser2net
};

const Row* localRowOf (const std::vector<Row>& rows, Operation op, uint64_t bytes)
{
    for (const auto& row : rows)
        if (row.operation == op && row.bytes == bytes)
            return &row;
    return nullptr;
}

/** One job of `c` on the network port `port`, its data checked as the local rows check it. */
Row measureNetwork (const NetworkCase& c, const std::wstring& port, Device& device, const fs::path& scratch)
{
    const auto size = static_cast<size_t> (c.bytes);

    switch (c.operation)
    {
        case Operation::gongWrite:
        {
            const auto data = gongData (size);
            const auto local = scratch / "network.mp3";
            std::ofstream (local, std::ios::binary | std::ios::trunc).write (data.data(), static_cast<std::streamsize> (data.size()));
            auto row = measure (c.operation, c.bytes, port, [&] (protocol::DeviceFileClient& client)
            {
                return failure (writeGongFromFile (client, local));
            });
            row.dataOk = row.error.empty() && device.fileEquals (gongFile, data);
            return row;
        }

        case Operation::gongSave:
        {
            device.putGong (gongFile, size);
            const auto saved = scratch / "network-saved.mp3";
            auto row = measure (c.operation, c.bytes, port, [&] (protocol::DeviceFileClient& client)
            {
                return failure (jobs::saveGong (client, jobs::GongSlot::first, saved.string()));
            });
            row.dataOk = row.error.empty() && sameBytes (saved, gongData (size));
            return row;
        }

        case Operation::listWrite:
        {
            const auto text = phoneList (size);
            auto row = measure (c.operation, c.bytes, port, [&] (protocol::DeviceFileClient& client)
            {
                return failure (jobs::writePhoneList (client, listFile, jobs::DeviceBytes { text }));
            });
            row.dataOk = row.error.empty() && device.fileEquals (listFile, text);
            return row;
        }

        case Operation::listRead:
        {
            const auto text = phoneList (size);
            device.putFile (listFile, text);
            std::string read;
            auto row = measure (c.operation, c.bytes, port, [&] (protocol::DeviceFileClient& client)
            {
                auto job = jobs::readPhoneList (client, listFile);
                read = std::move (job.data);
                return failure (job);
            });
            row.dataOk = row.error.empty() && read == text;
            return row;
        }
    }

    return {};
}

/** The network rows; false when a transfer failed or its data differs (or
    ser2net could not be started). */
bool networkRows (Device& device, const std::vector<Row>& localRows, const fs::path& scratch, bool quick)
{
    const uint64_t k = 1024;
    const NetworkCase cases[] = {
        { Operation::gongWrite, quick ? 4 * k : 1024 * k, true, false },
        { Operation::gongSave, quick ? 4 * k : 256 * k, true, false },
        { Operation::listWrite, quick ? 1 * k : 64 * k, false, false },
        { Operation::listRead, quick ? 1 * k : 64 * k, false, false },
        { Operation::gongWrite, quick ? 4 * k : 256 * k, true, true },
    };

    std::printf ("\nnetwork: the same jobs through ser2net on 127.0.0.1 in front of the simulator's line, beside\n"
                 "the local row of this run; \"50 ms relay\" holds every byte 50 ms each way in front of ser2net\n"
                 "goal: seconds <= %.2f x the local row (%.2f through the relay), the calling thread's CPU under %.0f %%\n"
                 "of wall time (\"!\" marks misses)\n\n", networkRatioGoal, slowLinkRatioGoal, cpuGoalPercent);
    std::printf ("%-10s %6s %-24s %8s %8s %8s | %9s %6s | %s\n",
                 "operation", "size", "through", "seconds", "local s", "x local", "thread ms", "% wall", "data");
    std::printf ("%s\n", std::string (104, '-').c_str());
    std::fflush (stdout);

    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<test::Ser2Net> ser2net;
    std::unique_ptr<test::DelayProxy> relay;

    try
    {
        ser2net = std::make_unique<test::Ser2Net> (std::vector<test::Ser2Net::Connection> {
            { true, device.linkPath() }, { false, device.linkPath() } });
        relay = std::make_unique<test::DelayProxy> (ser2net->port (0), slowLinkDelay);
    }
    catch (const std::exception& e)
    {
        std::printf ("not run: %s (Debian package ser2net; --no-network leaves these rows out)\n", e.what());
        return false;
    }

    bool allGood = true;

    for (const auto& c : cases)
    {
        const auto url = c.slowLink ? "rfc2217://127.0.0.1:" + std::to_string (relay->port()) : ser2net->url (c.rfc2217 ? 0 : 1);
        const auto through = c.slowLink ? std::string ("rfc2217:// 50 ms relay") : std::string (c.rfc2217 ? "rfc2217://" : "socket://");
        std::fprintf (stderr, "  running %s %s through %s...\n", operationName (c.operation), sizeText (c.bytes).c_str(), through.c_str());

        const auto row = measureNetwork (c, std::wstring (url.begin(), url.end()), device, scratch);
        const auto* local = localRowOf (localRows, c.operation, c.bytes);
        const auto goal = c.slowLink ? slowLinkRatioGoal : networkRatioGoal;
        const auto threadPercent = 100.0 * row.threadCpuMs / (row.seconds * 1000.0);

        std::printf ("%-10s %6s %-24s %8.3f ", operationName (c.operation), sizeText (c.bytes).c_str(), through.c_str(), row.seconds);

        if (local != nullptr)
        {
            const auto ratio = row.seconds / local->seconds;
            std::printf ("%8.3f %7.3f%s", local->seconds, ratio, ratio > goal ? "!" : " ");
        }
        else
        {
            std::printf ("%8s %7s ", "-", "-");   // this size had no local row in this run
        }

        std::printf (" | %9.1f %5.2f%s | %s", row.threadCpuMs, threadPercent, threadPercent > cpuGoalPercent ? "!" : " ",
                     ! row.error.empty() ? "FAILED" : (row.dataOk ? "OK" : "MISMATCH"));
        if (! row.error.empty())
            std::printf (" (%s)", row.error.c_str());
        std::printf ("\n");
        std::fflush (stdout);

        allGood = allGood && row.error.empty() && row.dataOk;
    }

    std::printf ("%s\n", std::string (104, '-').c_str());
    std::printf ("network rows: %.1f s in all\n",
                 std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    return allGood;
}

//==============================================================================
// Several devices at once, as vx40ctl runs them (--port repeated, --all).

/** What vx40ctl's runner is told about the devices: nothing is shown here. */
class SilentRuns : public jobs::RunReport
{
public:
    void progress (std::size_t, uint64_t, uint64_t) override {}
    void ended (std::size_t, const jobs::DeviceRun&) override {}
    void phase (std::size_t, jobs::Phase) override {}
};

struct FleetRow
{
    std::size_t devices = 0;
    double seconds = 0;
    double cpuMsPerDevice = 0;   // the devices' own threads, on average
    bool allOk = true;
    std::string error;
};

FleetRow measureFleet (std::size_t count, const std::string& gong)
{
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<jobs::Target> targets;

    for (std::size_t i = 0; i < count; ++i)
    {
        devices.push_back (std::make_unique<Device>());
        const auto port = devices.back()->portName();
        targets.push_back (jobs::Target { port, port, port, "device " + std::to_string (i + 1) });
    }

    std::vector<double> threadCpuMs (count, 0.0);
    const jobs::DeviceBytes gongBytes { gong };   // made once: every device is given these
    const jobs::DeviceWork work = [&] (std::size_t device, const jobs::Target& target,
                                          const jobs::JobMonitor& monitor, jobs::DeviceRun&)
    {
        const auto before = cpuMs (RUSAGE_THREAD);
        auto job = jobs::writeGong (target.portName, jobs::GongSlot::first, gongBytes, monitor);
        threadCpuMs[device] = cpuMs (RUSAGE_THREAD) - before;
        return job;
    };

    SilentRuns silent;
    const std::atomic<bool> stop { false };
    const auto start = std::chrono::steady_clock::now();
    const auto runs = jobs::runOnDevices (targets, work, silent, stop);

    FleetRow row;
    row.devices = count;
    row.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    for (std::size_t i = 0; i < count; ++i)
    {
        row.cpuMsPerDevice += threadCpuMs[i] / static_cast<double> (count);

        const auto ok = runs[i].result.succeeded() && devices[i]->fileEquals (gongFile, gong);
        row.allOk = row.allOk && ok;
        if (! ok && row.error.empty())
            row.error = runs[i].result.succeeded() ? "data differs" : runs[i].result.status;
    }

    return row;
}

/** The same gong write to 1, 4 and 8 devices at once, each on its own line at
    115200 baud: the time of the whole over the time of one, and the CPU each
    device's thread took. */
bool fleetRows (uint64_t size)
{
    // The gong's bytes go to every device as vx40ctl hands them over: read once.
    const auto gong = gongData (static_cast<size_t> (size));

    std::printf ("\nfleet: a %s gong write to several devices at once, each simulated on a line of its own\n"
                 "goal: %.2f x the time of one device, CPU under %.0f %% of wall time per device (\"!\" marks misses)\n\n",
                 sizeText (size).c_str(), fleetRatioGoal, cpuGoalPercent);
    std::printf ("%8s %8s %10s %13s %8s  %s\n", "devices", "seconds", "x one", "CPU/device ms", "% wall", "data");
    std::printf ("%s\n", std::string (60, '-').c_str());
    std::fflush (stdout);

    bool allGood = true;
    double oneSeconds = 0;

    for (const std::size_t count : { 1u, 4u, 8u })
    {
        std::fprintf (stderr, "  running fleet of %zu...\n", count);
        const auto row = measureFleet (count, gong);

        if (count == 1)
            oneSeconds = row.seconds;

        const auto ratio = row.seconds / oneSeconds;
        const auto cpuPercent = 100.0 * row.cpuMsPerDevice / (row.seconds * 1000.0);

        std::printf ("%8zu %8.3f %9.3f%s %13.1f %7.2f%s  %s%s%s\n", row.devices, row.seconds,
                     ratio, ratio > fleetRatioGoal ? "!" : " ", row.cpuMsPerDevice,
                     cpuPercent, cpuPercent > cpuGoalPercent ? "!" : " ",
                     row.allOk ? "OK" : "FAILED", row.error.empty() ? "" : " ", row.error.c_str());
        std::fflush (stdout);
        allGood = allGood && row.allOk;
    }

    return allGood;
}

//==============================================================================
// A unit bundle applied to several units at once, as vx40ctl unit apply runs
// it: each unit identified, then its list and both gongs written and read back
// on one open port.

constexpr double unitFleetRatioGoal = 1.05;   // N units at once / one unit
constexpr double unitFloorRatioGoal = 1.02;   // one unit / the sum of its transfers' floors

/** The least one unit's apply can take: every pause the client made (the
    identification's four among them), and each file's data on the line
    twice, written and read back, less what runs during a pause (as
    floorSeconds counts a single transfer). */
double unitFloorSeconds (const jobs::CheckedBundle& bundle, std::chrono::milliseconds paused)
{
    auto seconds = static_cast<double> (paused.count()) / 1000.0;

    for (const auto& file : bundle.files)
    {
        const auto data = static_cast<double> (file.bytes.size()) / protocol::lineBytesPerSecond;
        const auto writePause = file.kind == jobs::BundleFileKind::phoneList ? protocol::pauses::afterTextMs
                                                                             : protocol::pauses::afterBinaryDataMs;
        seconds += data - std::min (data, writePause / 1000.0);
        seconds += data - std::min (data, protocol::pauses::afterCommandMs / 1000.0);
    }

    return seconds;
}

struct UnitRow
{
    std::size_t units = 0;
    double seconds = 0;
    double floor = 0;            // of the first unit
    double cpuMsPerUnit = 0;     // the units' own threads, on average
    std::chrono::milliseconds paused { 0 };   // the first unit's client's pauses
    bool allOk = true;
    std::string error;
};

/** What one unit's thread runs: a unit job on its open port. */
using UnitJob = std::function<jobs::UnitResult (protocol::DeviceFileClient&, const jobs::JobMonitor&)>;

/** `job` on `count` simulated units at once, each first given what
    `prepare` puts on it; at the end every unit must hold the bundle. */
UnitRow measureUnits (std::size_t count, const jobs::CheckedBundle& bundle, const UnitJob& job,
                      const std::function<void (const Device&)>& prepare = {})
{
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<jobs::Target> targets;

    for (std::size_t i = 0; i < count; ++i)
    {
        devices.push_back (std::make_unique<Device>());
        if (prepare != nullptr)
            prepare (*devices.back());
        const auto port = devices.back()->portName();
        targets.push_back (jobs::Target { port, port, port, "unit " + std::to_string (i + 1) });
    }

    std::vector<double> threadCpuMs (count, 0.0);
    std::vector<std::chrono::milliseconds> paused (count, std::chrono::milliseconds (0));
    std::vector<jobs::UnitResult> results (count);

    const jobs::DeviceWork work = [&] (std::size_t device, const jobs::Target& target,
                                       const jobs::JobMonitor& monitor, jobs::DeviceRun&)
    {
        const auto before = cpuMs (RUSAGE_THREAD);
        serial::OpenError openError;
        const auto port = serial::openSerialPort (target.portName, openError);

        if (port == nullptr)
            return jobs::portFailed (openError);

        protocol::DeviceFileClient client (*port);
        results[device] = job (client, monitor);
        paused[device] = client.pausedFor();
        threadCpuMs[device] = cpuMs (RUSAGE_THREAD) - before;
        return results[device].job;
    };

    SilentRuns silent;
    const std::atomic<bool> stop { false };
    const auto start = std::chrono::steady_clock::now();
    const auto runs = jobs::runOnDevices (targets, work, silent, stop);

    UnitRow row;
    row.units = count;
    row.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    row.floor = unitFloorSeconds (bundle, paused[0]);
    row.paused = paused[0];

    for (std::size_t i = 0; i < count; ++i)
    {
        row.cpuMsPerUnit += threadCpuMs[i] / static_cast<double> (count);

        auto ok = runs[i].result.succeeded();
        for (const auto& file : bundle.files)
            ok = ok && devices[i]->fileEquals (file.deviceName, file.bytes);

        row.allOk = row.allOk && ok;
        if (! ok && row.error.empty())
            row.error = runs[i].result.succeeded() ? "data differs" : runs[i].result.status;
    }

    return row;
}

UnitJob applyJob (const jobs::CheckedBundle& bundle, jobs::ApplyOptions options = {})
{
    return [&bundle, options] (protocol::DeviceFileClient& client, const jobs::JobMonitor& monitor)
    {
        return jobs::applyUnit (client, bundle, options, monitor);
    };
}

/** A bundle of a 2 KB list and two 64 KB gongs. */
jobs::CheckedBundle benchBundle()
{
    jobs::CheckedBundle bundle;
    bundle.manifest.model = "VX40";   // the simulator's model
    bundle.files = { { listFile, jobs::BundleFileKind::phoneList, phoneList (2048) },
                     { "gong.mp3", jobs::BundleFileKind::gong, gongData (64 * 1024) },
                     { "gongR.mp3", jobs::BundleFileKind::gong, test::binaryTestData (64 * 1024 + 17) } };
    return bundle;
}

/** A bundle of a 2 KB list and two 64 KB gongs, read back, applied to 1, 4
    and 8 units at once, each on its own line at 115200 baud. */
bool unitRows()
{
    const auto bundle = benchBundle();

    std::printf ("\nunit apply: a bundle (2 KB list, two 64 KB gongs, each read back) to several units at once\n"
                 "goals: %.2f x one unit's time; one unit within %.2f x the sum of its transfers' floors (the\n"
                 "identification's pauses counted); CPU under %.0f %% of wall time per unit (\"!\" marks misses)\n\n",
                 unitFleetRatioGoal, unitFloorRatioGoal, cpuGoalPercent);
    std::printf ("%6s %8s %8s %7s %9s %13s %8s  %s\n", "units", "seconds", "floor s", "ratio", "x one", "CPU/unit ms", "% wall", "data");
    std::printf ("%s\n", std::string (76, '-').c_str());
    std::fflush (stdout);

    bool allGood = true;
    double oneSeconds = 0;

    for (const std::size_t count : { 1u, 4u, 8u })
    {
        std::fprintf (stderr, "  applying a unit bundle to %zu...\n", count);
        const auto row = measureUnits (count, bundle, applyJob (bundle));

        if (count == 1)
            oneSeconds = row.seconds;

        const auto floorRatio = row.seconds / row.floor;
        const auto ratio = row.seconds / oneSeconds;
        const auto cpuPercent = 100.0 * row.cpuMsPerUnit / (row.seconds * 1000.0);
        const auto floorMissed = count == 1 && floorRatio > unitFloorRatioGoal;

        std::printf ("%6zu %8.3f %8.3f %6.3f%s %8.3f%s %13.1f %7.2f%s  %s%s%s\n", row.units, row.seconds, row.floor,
                     floorRatio, floorMissed ? "!" : " ", ratio, ratio > unitFleetRatioGoal ? "!" : " ",
                     row.cpuMsPerUnit, cpuPercent, cpuPercent > cpuGoalPercent ? "!" : " ",
                     row.allOk ? "OK" : "FAILED", row.error.empty() ? "" : " ", row.error.c_str());
        std::fflush (stdout);
        allGood = allGood && row.allOk;
    }

    return allGood;
}

//==============================================================================
// A unit checked against the bundle it holds, and the bundle applied only
// where it differs: a VX40 cannot hash its files, so the check reads each
// one, and a file the unit holds is left after that one read.

constexpr double checkFloorRatioGoal = 1.02;        // one unit's check / the floor of reading its files
constexpr double checkFleetRatioGoal = 1.05;        // 8 units' check at once / one unit's
constexpr double onlyChangedHeldRatioGoal = 0.55;   // only-changed on a unit holding it / a plain apply with read-back
constexpr double onlyChangedBlankRatioGoal = 1.02;  // only-changed on a unit lacking every file / a plain apply

/** The least a check can take: every pause the client made (the
    identification's among them), and each file's data on the line once,
    read, less what runs during the read command's pause. */
double readFloorSeconds (const jobs::CheckedBundle& bundle, std::chrono::milliseconds paused)
{
    auto seconds = static_cast<double> (paused.count()) / 1000.0;

    for (const auto& file : bundle.files)
    {
        const auto data = static_cast<double> (file.bytes.size()) / protocol::lineBytesPerSecond;
        seconds += data - std::min (data, protocol::pauses::afterCommandMs / 1000.0);
    }

    return seconds;
}

bool unitCheckRows()
{
    const auto bundle = benchBundle();
    const auto holdsIt = [&bundle] (const Device& device)
    {
        for (const auto& file : bundle.files)
            device.putFile (file.deviceName, file.bytes);
    };
    const UnitJob check = [&bundle] (protocol::DeviceFileClient& client, const jobs::JobMonitor& monitor)
    {
        return jobs::checkUnit (client, bundle, monitor);
    };
    jobs::ApplyOptions onlyChanged;
    onlyChanged.onlyChanged = true;

    std::printf ("\nunit check and apply --only-changed: the same bundle (2 KB list, two 64 KB gongs)\n"
                 "goals: a check of a unit that holds it within %.2f x the floor of reading its files (the\n"
                 "identification's pauses counted), 8 at once within %.2f x one; only-changed on a unit that holds\n"
                 "it within %.2f x a plain apply with read-back, on one that lacks every file within %.2f x;\n"
                 "CPU of the waiting thread under %.0f %% of wall time (\"!\" marks misses)\n\n",
                 checkFloorRatioGoal, checkFleetRatioGoal, onlyChangedHeldRatioGoal, onlyChangedBlankRatioGoal, cpuGoalPercent);
    std::printf ("%-40s %8s %10s %7s %6s %8s  %s\n", "run", "seconds", "against s", "ratio", "goal", "% wall", "data");
    std::printf ("%s\n", std::string (92, '-').c_str());
    std::fflush (stdout);

    bool allGood = true;
    const auto print = [&allGood] (const char* name, const UnitRow& row, double against, double goal)
    {
        const auto ratio = against > 0 ? row.seconds / against : 0.0;
        const auto cpuPercent = 100.0 * row.cpuMsPerUnit / (row.seconds * 1000.0);
        std::printf ("%-40s %8.3f %10.3f %6.3f%s %6.2f %7.2f%s  %s%s%s\n", name, row.seconds, against, ratio,
                     goal > 0 && ratio > goal ? "!" : " ", goal, cpuPercent, cpuPercent > cpuGoalPercent ? "!" : " ",
                     row.allOk ? "OK" : "FAILED", row.error.empty() ? "" : " ", row.error.c_str());
        std::fflush (stdout);
        allGood = allGood && row.allOk;
    };

    std::fprintf (stderr, "  checking a unit that holds the bundle...\n");
    const auto one = measureUnits (1, bundle, check, holdsIt);
    print ("check, 1 unit holding it (vs floor)", one, readFloorSeconds (bundle, one.paused), checkFloorRatioGoal);

    std::fprintf (stderr, "  checking 8 units at once...\n");
    print ("check, 8 units at once (vs 1)", measureUnits (8, bundle, check, holdsIt), one.seconds, checkFleetRatioGoal);

    std::fprintf (stderr, "  a plain apply with read-back...\n");
    const auto plain = measureUnits (1, bundle, applyJob (bundle));
    print ("apply, read back, blank unit (vs floor)", plain, plain.floor, unitFloorRatioGoal);

    std::fprintf (stderr, "  only-changed on a unit that holds the bundle...\n");
    print ("only-changed, unit holding it (vs apply)", measureUnits (1, bundle, applyJob (bundle, onlyChanged), holdsIt),
           plain.seconds, onlyChangedHeldRatioGoal);

    std::fprintf (stderr, "  only-changed on a unit that lacks every file...\n");
    print ("only-changed, blank unit (vs apply)", measureUnits (1, bundle, applyJob (bundle, onlyChanged)),
           plain.seconds, onlyChangedBlankRatioGoal);

    return allGood;
}

//==============================================================================
// Options.

bool parseSize (const std::string& text, uint64_t& size)
{
    if (text.empty())
        return false;

    size_t used = 0;
    unsigned long long value = 0;

    try
    {
        value = std::stoull (text, &used, 10);
    }
    catch (const std::exception&)
    {
        return false;
    }

    const auto suffix = text.substr (used);
    uint64_t unit = 1;

    if (suffix == "K" || suffix == "k" || suffix == "KB" || suffix == "kB")
        unit = 1024;
    else if (suffix == "M" || suffix == "m" || suffix == "MB")
        unit = 1024 * 1024;
    else if (! suffix.empty() && suffix != "B")
        return false;

    size = value * unit;
    return size <= 64ull * 1024 * 1024;
}

bool parseSizes (const std::string& list, std::vector<uint64_t>& sizes)
{
    sizes.clear();
    size_t start = 0;

    while (start <= list.size())
    {
        const auto comma = std::min (list.find (',', start), list.size());
        uint64_t size = 0;
        if (! parseSize (list.substr (start, comma - start), size))
            return false;
        sizes.push_back (size);
        start = comma + 1;
    }

    return ! sizes.empty();
}

void usage (std::FILE* to)
{
    std::fprintf (to,
        "usage: vx40-bench [--quick] [--gong-sizes LIST] [--list-sizes LIST] [--fleet-size SIZE] [--no-network]\n"
        "                  [--soak N] [--report-only]\n"
        "                  [--port LINK --device-dir DIR]\n"
        "  Times the jobs gong write/save and phone-list write/read against the device simulator\n"
        "  at 115200 baud (11,520 bytes/s), then some of them through ser2net on 127.0.0.1.\n"
        "  A full run takes about five minutes, and the network rows about two and a half more.\n"
        "  --quick             only the smallest sizes (gong 4K, list 1K): a smoke run\n"
        "  --report-only       only the fit-out report of a 10 MB job log (CSV and HTML)\n"
        "  --gong-sizes LIST   gong sizes, e.g. 4K,64K,256K,1M (the default)\n"
        "  --list-sizes LIST   phone-list sizes, e.g. 1K,16K,64K (the default)\n"
        "  --fleet-size SIZE   the gong written to 1, 4 and 8 devices at once (default 256K; 0: no fleet rows)\n"
        "  --no-network        leave out the rows through ser2net on 127.0.0.1 (1M gong write, 256K save,\n"
        "                      64K list, 256K write through a 50 ms relay; with --quick 4K and 1K)\n"
        "  --soak N            N jobs in a row against the unpaced simulator (all four, alternating):\n"
        "                      every one must succeed; prints open file descriptors and resident memory\n"
        "  --port LINK --device-dir DIR\n"
        "                      use a vx40-sim started by hand (vx40-sim --dir DIR --link LINK) instead of\n"
        "                      the one in this process: CPU and memory are then the configurator's alone\n"
        "  Exit status 1 when a transfer fails or its data differs; timing never fails.\n");
}

} // namespace

/** The whole benchmark, as its command line asks. */
int runBenchmark (int argc, char** argv)
{
    std::vector<uint64_t> gongSizes { 4 * 1024, 64 * 1024, 256 * 1024, 1024 * 1024 };
    std::vector<uint64_t> listSizes { 1024, 16 * 1024, 64 * 1024 };
    std::string externalPort, externalDirectory;
    int soakJobs = 0;
    uint64_t fleetSize = 256 * 1024;
    bool quick = false, network = true;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        if (arg == "--quick")
        {
            quick = true;
            gongSizes = { 4 * 1024 };
            listSizes = { 1024 };
            fleetSize = 4 * 1024;
        }
        else if (arg == "--report-only")
            return reportRows() ? 0 : 1;
        else if (arg == "--no-network")
            network = false;
        else if (arg == "--fleet-size" && i + 1 < argc)
        {
            if (! parseSize (argv[++i], fleetSize))
            {
                std::fprintf (stderr, "vx40-bench: bad size '%s'\n", argv[i]);
                return 2;
            }
        }
        else if ((arg == "--gong-sizes" || arg == "--list-sizes") && i + 1 < argc)
        {
            if (! parseSizes (argv[++i], arg == "--gong-sizes" ? gongSizes : listSizes))
            {
                std::fprintf (stderr, "vx40-bench: bad size list '%s'\n", argv[i]);
                return 2;
            }
        }
        else if (arg == "--soak" && i + 1 < argc)
        {
            soakJobs = std::atoi (argv[++i]);
            if (soakJobs < 1)
            {
                std::fprintf (stderr, "vx40-bench: --soak needs a number of jobs\n");
                return 2;
            }
        }
        else if (arg == "--port" && i + 1 < argc)
            externalPort = argv[++i];
        else if (arg == "--device-dir" && i + 1 < argc)
            externalDirectory = argv[++i];
        else if (arg == "--help" || arg == "-h")
        {
            usage (stdout);
            return 0;
        }
        else
        {
            usage (stderr);
            return 2;
        }
    }

    if (soakJobs > 0)
    {
        try
        {
            return soak (soakJobs);
        }
        catch (const std::exception& e)
        {
            std::fprintf (stderr, "vx40-bench: %s\n", e.what());
            return 1;
        }
    }

    if (externalPort.empty() != externalDirectory.empty())
    {
        std::fprintf (stderr, "vx40-bench: --port and --device-dir go together\n");
        return 2;
    }

    try
    {
        const auto device = externalPort.empty() ? std::make_unique<Device>()
                                                 : std::make_unique<Device> (externalPort, externalDirectory);
        const auto port = device->portName();
        const ScratchDirectory scratchDirectory;
        const auto& scratch = scratchDirectory.path();
        const auto baselineRss = peakResidentBytes();

        if (device->inProcess())
            std::printf ("vx40-bench: device simulator in this process, %u bytes/s both ways (115200 baud 8N1)\n",
                         static_cast<unsigned> (protocol::lineBytesPerSecond));
        else
            std::printf ("vx40-bench: external device simulator on %s (started with its own line rate;\n"
                         "            the floors assume %u bytes/s); CPU and memory below are the configurator's alone\n",
                         externalPort.c_str(), static_cast<unsigned> (protocol::lineBytesPerSecond));
        std::printf ("floor = the fixed pauses the job made for the device (as the client counted them)\n"
                     "        + bytes / %u s; goal: ratio <= %.2f (\"!\" marks rows above it)\n",
                     static_cast<unsigned> (protocol::lineBytesPerSecond), ratioGoal);
        std::printf ("CPU: \"thread\" = the calling thread (the configurator's work, RUSAGE_THREAD); \"process\" = the whole\n"
                     "     process%s (RUSAGE_SELF); goal: under %.0f %% of wall time (\"!\" above it)\n",
                     device->inProcess() ? " incl. the simulator's thread" : "", cpuGoalPercent);
        std::printf ("peak RSS = ru_maxrss of the whole process so far%s\n\n",
                     device->inProcess() ? " (it also holds the simulator's copies of the data)" : "");

        printHeader();

        std::vector<Row> rows;
        bool allGood = true;

        const auto record = [&] (Row row)
        {
            row.peakRss = peakResidentBytes();
            allGood = allGood && row.error.empty() && row.dataOk;
            printRow (row);
            rows.push_back (row);
        };

        const auto announce = [] (Operation op, uint64_t bytes)
        {
            std::fprintf (stderr, "  running %s %s...\n", operationName (op), sizeText (bytes).c_str());
        };

        for (const auto size : gongSizes)
        {
            const auto data = gongData (static_cast<size_t> (size));
            const auto local = scratch / "local.mp3";
            std::ofstream (local, std::ios::binary | std::ios::trunc).write (data.data(), static_cast<std::streamsize> (data.size()));
            {
                announce (Operation::gongWrite, size);
                auto row = measure (Operation::gongWrite, size, port, [&] (protocol::DeviceFileClient& client)
                {
                    return failure (writeGongFromFile (client, local));
                });
                row.dataOk = row.error.empty() && device->fileEquals (gongFile, data);
                const bool stored = row.dataOk;
                record (row);

                // Save reads back what was written; when the write did not
                // store it, the file is put on the device directly instead.
                if (! stored)
                    device->putGong (gongFile, static_cast<size_t> (size));
            }

            const auto saved = scratch / "saved.mp3";
            announce (Operation::gongSave, size);
            auto row = measure (Operation::gongSave, size, port, [&] (protocol::DeviceFileClient& client)
            {
                return failure (jobs::saveGong (client, jobs::GongSlot::first, saved.string()));
            });
            row.dataOk = row.error.empty() && sameBytes (saved, data);
            record (row);
        }

        for (const auto size : listSizes)
        {
            const auto text = phoneList (static_cast<size_t> (size));

            announce (Operation::listWrite, size);
            auto row = measure (Operation::listWrite, size, port, [&] (protocol::DeviceFileClient& client)
            {
                return failure (jobs::writePhoneList (client, listFile, jobs::DeviceBytes { text }));
            });
            row.dataOk = row.error.empty() && device->fileEquals (listFile, text);
            const bool stored = row.dataOk;
            record (row);

            if (! stored)
                device->putFile (listFile, text);

            std::string read;
            announce (Operation::listRead, size);
            row = measure (Operation::listRead, size, port, [&] (protocol::DeviceFileClient& client)
            {
                auto job = jobs::readPhoneList (client, listFile);
                read = std::move (job.data);
                return failure (job);
            });
            row.dataOk = row.error.empty() && read == text;
            record (row);
        }

        const auto largest = std::max (gongSizes.empty() ? 0 : *std::max_element (gongSizes.begin(), gongSizes.end()),
                                       listSizes.empty() ? 0 : *std::max_element (listSizes.begin(), listSizes.end()));
        const auto peak = peakResidentBytes();
        const auto memoryGoal = largest + memorySlackBytes;

        int aboveRatio = 0, aboveCpu = 0;
        for (const auto& row : rows)
        {
            aboveRatio += row.seconds / row.floor > ratioGoal ? 1 : 0;
            aboveCpu += 100.0 * row.threadCpuMs / (row.seconds * 1000.0) > cpuGoalPercent ? 1 : 0;
        }

        std::printf ("%s\n", std::string (116, '-').c_str());
        std::printf ("ratio goal <= %.2f: %d of %zu rows above it\n", ratioGoal, aboveRatio, rows.size());
        std::printf ("CPU goal < %.0f %% of wall (calling thread): %d of %zu rows above it\n",
                     cpuGoalPercent, aboveCpu, rows.size());
        std::printf ("peak resident memory: %.1f MB (%.1f MB before the first transfer); goal: largest data %s + 4 MB = %.1f MB -> %s\n",
                     megabytes (peak), megabytes (baselineRss), sizeText (largest).c_str(), megabytes (memoryGoal),
                     peak <= memoryGoal ? "within" : "ABOVE");
        std::printf ("growth of the peak during the transfers: %.1f MB (%s)\n",
                     megabytes (peak > baselineRss ? peak - baselineRss : 0),
                     device->inProcess() ? "configurator and simulator together" : "the configurator alone");
        std::printf ("transfers: %s\n", allGood ? "all OK, data identical" : "FAILURES or MISMATCHES (see the data column)");

        // ser2net opens the in-process simulator's line; one started by hand is not ours to serve.
        if (network && device->inProcess())
            allGood = networkRows (*device, rows, scratch, quick) && allGood;

        // The fleet needs simulators of its own, one per device.
        if (fleetSize > 0 && device->inProcess())
            allGood = fleetRows (fleetSize) && allGood;

        if (fleetSize > 0 && device->inProcess())
            allGood = unitRows() && allGood;

        if (fleetSize > 0 && device->inProcess())
            allGood = unitCheckRows() && allGood;
        allGood = reportRows() && allGood;

        return allGood ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "vx40-bench: %s\n", e.what());
        return 1;
    }
}

} // namespace vx40::bench

int main (int argc, char** argv)
{
    return vx40::bench::runBenchmark (argc, argv);
}
