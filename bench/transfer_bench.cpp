// vx40-bench: how long the device file transfers take against a device at
// 115200 baud, and what they cost in CPU time and memory.
//
// The device simulator runs in this process on a pseudo-terminal, paced at
// 11,520 bytes a second in both directions (115200 baud, 8N1: ten bits on the
// line per byte). Every transfer goes through a fresh SerialPortDriver exactly
// as the window runs it: driver constructed, openFile, the closing guard, the
// read or write, closeFile through the guard, driver destroyed. Each row is
// timed over that whole span.
//
//   gong write    openFile (write) + writeFileData + closeFile
//   gong save     openFile (read)  + readFileData  + closeFile
//   list write    openFile (write) + writeFile     + closeFile
//   list read     openFile (read)  + readFile + extractFileText + closeFile
//
// Each gong size is written and then saved back (a round trip); each list
// size likewise. The data is checked byte for byte: what the device stored
// after a write, what came back from a read. A failed transfer or a mismatch
// makes the program exit with 1; timing never does.
//
// Usage: vx40-bench [--quick] [--gong-sizes 4K,64K,...] [--list-sizes 1K,...]

#include <protocol/FileText.h>
#include <protocol/OnScopeExit.h>
#include <serial/SerialPortDriver.h>

#include <DeviceSimulator.h>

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

namespace fs = std::filesystem;

namespace
{

//==============================================================================
// The line and the goals.

constexpr uint32_t lineBytesPerSecond = 11520;   // 115200 baud, 8N1

constexpr double ratioGoal = 1.05;        // seconds / floor
constexpr double cpuGoalPercent = 2.0;    // CPU time / wall time while waiting on the device
constexpr uint64_t memorySlackBytes = 4ull * 1024 * 1024;

//==============================================================================
// The floor of each operation.
//
// The device is paced by fixed pauses after each command line; the exchange
// sleeps them whatever the device does, so no run can be shorter than their
// sum, and the file data itself needs its bytes / 11,520 s on the line:
//
//   open for reading   100 ms after AT+FSOPEN=<name>,2
//   open for writing   100 ms after AT+FSOPEN=<name>,1, then 250 ms more
//   close              100 ms after AT+FSCLOSE
//   text read          100 ms after AT+FSREAD
//   text write         100 ms after AT+FSWRITE, 100 ms after the text
//   binary read        100 ms after AT+FSREAD, 1000 ms before the data is taken
//   binary write       100 ms after AT+FSWRITE, 100 ms after the CONNECT answer
//                      (before the data), 500 ms after the data
//
// So, per row (ms):
//   gong save   100 + (100 + 1000)       + 100 = 1300  + bytes / 11,520 s
//   gong write  350 + (100 + 100 + 500)  + 100 = 1150  + bytes / 11,520 s
//   list read   100 + 100                + 100 =  300  + bytes / 11,520 s
//   list write  350 + (100 + 100)        + 100 =  650  + bytes / 11,520 s
//
// The command lines and the short answers (a few dozen bytes, a few ms on
// the line) are left out. A binary read that takes the data as it arrives
// instead of sleeping the 1000 ms first, and a text read whose data arrives
// during the 100 ms pause, can finish below this floor: a ratio under 1 means
// the program is faster than the fixed pacing would allow, not a wrong figure.

constexpr double commandPauseMs = 100;
constexpr double openForWritingExtraMs = 250;
constexpr double binaryReadPauseMs = 1000;
constexpr double binaryWriteAfterConnectMs = 100;
constexpr double binaryWriteAfterDataMs = 500;
constexpr double textWriteAfterTextMs = 100;

constexpr double openForReadingMs = commandPauseMs;
constexpr double openForWritingMs = commandPauseMs + openForWritingExtraMs;
constexpr double closeMs = commandPauseMs;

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

double pausesMs (Operation op)
{
    switch (op)
    {
        case Operation::gongSave:
            return openForReadingMs + (commandPauseMs + binaryReadPauseMs) + closeMs;
        case Operation::gongWrite:
            return openForWritingMs + (commandPauseMs + binaryWriteAfterConnectMs + binaryWriteAfterDataMs) + closeMs;
        case Operation::listRead:
            return openForReadingMs + commandPauseMs + closeMs;
        case Operation::listWrite:
            return openForWritingMs + (commandPauseMs + textWriteAfterTextMs) + closeMs;
    }
    return 0;
}

double floorSeconds (Operation op, uint64_t bytes)
{
    return pausesMs (op) / 1000.0 + static_cast<double> (bytes) / lineBytesPerSecond;
}

//==============================================================================
// Test data.

/** The gong data: every byte value first, then pseudo-random bytes. Produced
    in order, so it can be checked piece by piece without a second copy. */
class GongBytes
{
public:
    void fill (char* destination, size_t count)
    {
        for (size_t i = 0; i < count; ++i, ++position)
            destination[i] = static_cast<char> (position < 256 ? position : (generator() & 0xFF));
    }

private:
    std::mt19937 generator { 7 };
    uint64_t position = 0;
};

std::string gongData (size_t size)
{
    std::string bytes (size, '\0');
    GongBytes().fill (bytes.data(), size);
    return bytes;
}

/** A phone-number list of exactly `size` bytes: numbers, "#" comments (some
    with "OK" and "CONNECT" in them, one with UTF-8), "\n" line ends, nothing
    to trim at either end and one final "\n" -- so extractFileText gives it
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

/** Runs one transfer and times it; `transfer` returns an error text or "". */
Row measure (Operation op, uint64_t bytes, const std::function<std::string()>& transfer)
{
    Row row;
    row.operation = op;
    row.bytes = bytes;
    row.floor = floorSeconds (op, bytes);

    const auto threadBefore = cpuMs (RUSAGE_THREAD);
    const auto processBefore = cpuMs (RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();

    try
    {
        row.error = transfer();
    }
    catch (const char* message)
    {
        row.error = message;
    }
    catch (const std::out_of_range&)
    {
        row.error = "number out of range in the device's answer";
    }

    const auto end = std::chrono::steady_clock::now();
    row.threadCpuMs = cpuMs (RUSAGE_THREAD) - threadBefore;
    row.processCpuMs = cpuMs (RUSAGE_SELF) - processBefore;
    row.seconds = std::chrono::duration<double> (end - start).count();
    return row;
}

//==============================================================================
// The four transfers, as the window runs them.

const char* const gongFile = "gong.mp3";
const char* const listFile = "phone_numbers.txt";

std::string writeGong (const std::wstring& port, const std::string& data)
{
    SerialPortDriver driver (port.c_str());

    const auto handle = driver.openFile (gongFile, true);
    if (handle < 1)
        return "couldn't open gong file";

    OnScopeExit closeDeviceFile ([&driver, handle] { driver.closeFile (handle); });

    std::string answer;
    if (! driver.writeFileData (handle, data.data(), static_cast<uint32_t> (data.size()), answer))
        return "couldn't write gong file";

    return {};
}

std::string saveGong (const std::wstring& port, juce::MemoryBlock& gong)
{
    SerialPortDriver driver (port.c_str());

    const auto handle = driver.openFile (gongFile, false);
    if (handle < 1)
        return "couldn't open gong file";

    OnScopeExit closeDeviceFile ([&driver, handle] { driver.closeFile (handle); });

    if (! driver.readFileData (handle, gong))
        return "couldn't read gong file";

    return {};
}

std::string writeList (const std::wstring& port, const std::string& text)
{
    SerialPortDriver driver (port.c_str());

    const auto handle = driver.openFile (listFile, true);
    if (handle < 1)
        return "couldn't parse handle";

    OnScopeExit closeDeviceFile ([&driver, handle] { driver.closeFile (handle); });

    std::string answer;
    if (! driver.writeFile (handle, text, answer))
        return "couldn't write file";

    return {};
}

std::string readList (const std::wstring& port, juce::String& text)
{
    SerialPortDriver driver (port.c_str());

    const auto handle = driver.openFile (listFile, false);
    if (handle < 1)
        return "couldn't open file";

    OnScopeExit closeDeviceFile ([&driver, handle] { driver.closeFile (handle); });

    std::string answer;
    if (! driver.readFile (handle, answer))
        return "couldn't read file";

    text = extractFileText (answer);
    return {};
}

//==============================================================================
// The simulated device.

/** The simulator in this process, or (with --port and --device-dir) a
    vx40-sim program started by hand, so that the figures of this process are
    the configurator's alone. */
class Device
{
public:
    Device()
        : directory (makeDirectory()),
          filesDirectory (directory / "files"),
          simulator (std::make_unique<vx40sim::DeviceSimulator> (options (directory))),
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
        simulator.reset();

        if (! directory.empty())
        {
            std::error_code ignored;
            fs::remove_all (directory, ignored);
        }
    }

    bool inProcess() const   { return simulator != nullptr; }

    std::wstring portName() const
    {
        return std::wstring (link.begin(), link.end());
    }

    fs::path filePath (const std::string& name) const   { return filesDirectory / name; }

    bool fileEquals (const std::string& name, const std::string& expected) const
    {
        std::ifstream in (filePath (name), std::ios::binary);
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

        return offset == expected.size();
    }

    /** Puts the gong data of `size` bytes on the device directly (not over the line). */
    void putGong (const std::string& name, size_t size) const
    {
        std::ofstream out (filePath (name), std::ios::binary | std::ios::trunc);
        GongBytes bytes;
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
    static fs::path makeDirectory()
    {
        auto pattern = (fs::temp_directory_path() / "vx40-bench-XXXXXX").string();
        std::vector<char> buffer (pattern.begin(), pattern.end());
        buffer.push_back ('\0');

        if (::mkdtemp (buffer.data()) == nullptr)
            throw std::runtime_error ("cannot create a temporary directory");

        return fs::path (buffer.data());
    }

    static vx40sim::SimulatorOptions options (const fs::path& dir)
    {
        vx40sim::SimulatorOptions o;
        o.fileDirectory = (dir / "files").string();
        o.linkPath = (dir / "VX40_AT_PORT").string();
        o.bytesPerSecond = lineBytesPerSecond;
        return o;
    }

    const fs::path directory;
    const fs::path filesDirectory;
    std::unique_ptr<vx40sim::DeviceSimulator> simulator;
    const std::string link;
};

bool sameAsGong (const juce::MemoryBlock& block, size_t size)
{
    if (block.getSize() != size)
        return false;

    GongBytes bytes;
    std::vector<char> expected (64 * 1024);
    const auto* data = static_cast<const char*> (block.getData());

    for (size_t done = 0; done < size;)
    {
        const auto step = std::min (expected.size(), size - done);
        bytes.fill (expected.data(), step);
        if (std::memcmp (data + done, expected.data(), step) != 0)
            return false;
        done += step;
    }

    return true;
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

double megabytes (uint64_t bytes)   { return static_cast<double> (bytes) / (1024.0 * 1024.0); }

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
        "usage: vx40-bench [--quick] [--gong-sizes LIST] [--list-sizes LIST] [--port LINK --device-dir DIR]\n"
        "  Times gong write/save and phone-list write/read against the device simulator\n"
        "  at 115200 baud (11,520 bytes/s). A full run takes about five minutes.\n"
        "  --quick             only the smallest sizes (gong 4K, list 1K): a smoke run\n"
        "  --gong-sizes LIST   gong sizes, e.g. 4K,64K,256K,1M (the default)\n"
        "  --list-sizes LIST   phone-list sizes, e.g. 1K,16K,64K (the default)\n"
        "  --port LINK --device-dir DIR\n"
        "                      use a vx40-sim started by hand (vx40-sim --dir DIR --link LINK) instead of\n"
        "                      the one in this process: CPU and memory are then the configurator's alone\n"
        "  Exit status 1 when a transfer fails or its data differs; timing never fails.\n");
}

} // namespace

int main (int argc, char** argv)
{
    std::vector<uint64_t> gongSizes { 4 * 1024, 64 * 1024, 256 * 1024, 1024 * 1024 };
    std::vector<uint64_t> listSizes { 1024, 16 * 1024, 64 * 1024 };
    std::string externalPort, externalDirectory;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        if (arg == "--quick")
        {
            gongSizes = { 4 * 1024 };
            listSizes = { 1024 };
        }
        else if ((arg == "--gong-sizes" || arg == "--list-sizes") && i + 1 < argc)
        {
            if (! parseSizes (argv[++i], arg == "--gong-sizes" ? gongSizes : listSizes))
            {
                std::fprintf (stderr, "vx40-bench: bad size list '%s'\n", argv[i]);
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
        const auto baselineRss = peakResidentBytes();

        if (device->inProcess())
            std::printf ("vx40-bench: device simulator in this process, %u bytes/s both ways (115200 baud 8N1)\n",
                         lineBytesPerSecond);
        else
            std::printf ("vx40-bench: external device simulator on %s (started with its own line rate;\n"
                         "            the floors assume %u bytes/s); CPU and memory below are the configurator's alone\n",
                         externalPort.c_str(), lineBytesPerSecond);
        std::printf ("floor = the fixed pauses of the exchange + bytes / %u s; goal: ratio <= %.2f (\"!\" marks rows above it)\n",
                     lineBytesPerSecond, ratioGoal);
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
            std::fprintf (stderr, "  running %s %s (floor %.1f s)...\n", operationName (op),
                          sizeText (bytes).c_str(), floorSeconds (op, bytes));
        };

        for (const auto size : gongSizes)
        {
            {
                const auto data = gongData (static_cast<size_t> (size));
                announce (Operation::gongWrite, size);
                auto row = measure (Operation::gongWrite, size, [&] { return writeGong (port, data); });
                row.dataOk = row.error.empty() && device->fileEquals (gongFile, data);
                const bool stored = row.dataOk;
                record (row);

                // Save reads back what was written; when the write did not
                // store it, the file is put on the device directly instead.
                if (! stored)
                    device->putGong (gongFile, static_cast<size_t> (size));
            }

            juce::MemoryBlock gong;
            announce (Operation::gongSave, size);
            auto row = measure (Operation::gongSave, size, [&] { return saveGong (port, gong); });
            row.dataOk = row.error.empty() && sameAsGong (gong, static_cast<size_t> (size));
            record (row);
        }

        for (const auto size : listSizes)
        {
            const auto text = phoneList (static_cast<size_t> (size));

            announce (Operation::listWrite, size);
            auto row = measure (Operation::listWrite, size, [&] { return writeList (port, text); });
            row.dataOk = row.error.empty() && device->fileEquals (listFile, text);
            const bool stored = row.dataOk;
            record (row);

            if (! stored)
                device->putFile (listFile, text);

            juce::String extracted;
            announce (Operation::listRead, size);
            row = measure (Operation::listRead, size, [&] { return readList (port, extracted); });
            row.dataOk = row.error.empty() && extracted.toStdString() == text;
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

        return allGood ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "vx40-bench: %s\n", e.what());
        return 1;
    }
}
