// The four device jobs against a device played from the fuzz input.
//
// The device answers every command line (and the end of every write's data)
// with an answer the input picks: the right one, the right one cut short, the
// right one with ERROR in place of its final OK, raw bytes, silence, or a
// hang-up; each after noise of the input's choosing, in pieces that arrive
// after the input's delays, and now and then followed by a flood of bytes
// that never ends until the next command (64 MB a second of simulated time,
// made as it goes: the device holds none of it). The runs are held to a
// memory limit (.ci/fuzz.sh: -rss_limit_mb, -malloc_limit_mb), so that a job
// that keeps what a device sends without bound fails. The input also picks whether the device echoes
// its command lines (as received, or ended by CR or LF alone). A simulated
// clock runs the jobs' pauses and time-outs, so one input costs microseconds
// of real time.
//
// Checked for every input:
//   - a read succeeds only with the file's bytes whole, and never after an
//     answer that was cut short before the end of the file's data (the OK
//     after the data is not needed);
//   - a write succeeds only when the device took every byte of the file;
//   - an ERROR in place of a final OK, when it comes soon, fails the job;
//   - every device file the job opened is closed again, whatever happened;
//   - no crash, no sanitizer report, and time on the simulated clock bounded;
//   - a job that met a flood still ends, and in bounded memory.

#include "FuzzTarget.h"

#include <SimulatedClock.h>
#include <SimulatedPort.h>

#include <jobs/DeviceJobs.h>
#include <protocol/DeviceFileClient.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

namespace vx40::fuzz
{

namespace
{
    /** The input, read front to back; past its end every read gives zero. */
    class InputReader
    {
    public:
        InputReader (const uint8_t* d, std::size_t n) : data (d), size (n) {}

        uint8_t byte()   { return position < size ? data[position++] : 0; }

        uint16_t word()   { return static_cast<uint16_t> (byte() | (byte() << 8)); }

        std::string bytes (std::size_t n)
        {
            n = std::min (n, size - position);
            std::string s (reinterpret_cast<const char*> (data + position), n);
            position += n;
            return s;
        }

    private:
        const uint8_t* data;
        std::size_t size;
        std::size_t position = 0;
    };

    constexpr int deviceHandle = 3;

    const std::string listOnDevice = "# staff\r\n+4930123456\r\n0170 555 1234\r\n";
    const std::string listToWrite = "+4989111\n# OK to call after 9\nOK\n";

    /** Gong bytes with result lines inside, so that data taken for an answer shows. */
    std::string gongBytes()
    {
        std::string gong = "ID3\x03";
        for (int i = 0; i < 600; ++i)
            gong += static_cast<char> ((i * 37) & 0xFF);
        gong += "\r\nOK\r\n\r\nERROR\r\nCONNECT 5\r\n";
        return gong;
    }

    /** What the played device did with each answer it gave. */
    struct AnswerRecord
    {
        std::string command;
        bool whole = false;     // the right answer, complete
        bool cut = false;       // the right answer cut short before the end of its data: nothing more comes
        bool refused = false;   // the right answer with ERROR in place of its final OK
        bool junk = false;      // other bytes too (noise before, raw bytes, bytes after)
        bool slow = false;      // its last piece came more than half a second after the command
        bool flood = false;     // bytes without end after it, until the next command
    };

    /** Where a read's data lies in its right answer (nowhere, for other answers). */
    struct DataSpan
    {
        std::size_t start = std::string::npos;
        std::size_t end = std::string::npos;
    };

    /** How the played device echoes its command lines. */
    enum class Echo { none, asReceived, crAlone, lfAlone };

    /**
        The device. It parses command lines as a VX40 does, and takes the data
        of a write it has said CONNECT to; every answer's shape comes from the
        input. Not the simulator's device model: what it sends (cut, refused,
        raw bytes, late pieces) is exactly what no model of a working device would.
    */
    class FuzzInputDevice
    {
    public:
        FuzzInputDevice (test::SimulatedPort& p, test::SimulatedClock& c, InputReader& in, Echo e) : port (p), clock (c), input (in), echo (e)
        {
            files["phone_numbers.txt"] = listOnDevice;
            files["gong.mp3"] = gongBytes();
            files["gongR.mp3"] = "";
        }

        void take (const std::string& bytes)
        {
            for (const char c : bytes)
            {
                if (dataLeft > 0)
                {
                    data.push_back (c);
                    if (--dataLeft == 0)
                    {
                        files[writeTarget] = data;
                        answer ("(data)", "\r\nOK\r\n");
                    }
                    continue;
                }

                line.push_back (c);
                if (c == '\n')
                {
                    command (line);
                    line.clear();
                }
            }
        }

        std::map<std::string, std::string> files;
        std::vector<AnswerRecord> answers;
        std::vector<std::pair<std::string, int>> commands;   // command word, handle
        bool hungUp = false;

    private:
        void command (std::string text)
        {
            ++floodGeneration;   // a command ends the flood before it
            echoLine (text);

            while (! text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();

            const auto argument = [&text] (const char* prefix) -> std::optional<std::string>
            {
                const std::string p (prefix);
                return text.rfind (p, 0) == 0 ? std::optional<std::string> (text.substr (p.size())) : std::nullopt;
            };

            if (auto open = argument ("AT+FSOPEN="))
            {
                const auto comma = open->rfind (',');
                openName = open->substr (0, comma);
                const auto writing = comma != std::string::npos && open->substr (comma + 1) == "1";
                if (writing)
                    files[openName].clear();   // opening for writing empties the file
                commands.emplace_back ("open", deviceHandle);
                answer (text, "\r\n+FSOPEN: " + std::to_string (deviceHandle) + "\r\n\r\nOK\r\n");
            }
            else if (auto read = argument ("AT+FSREAD="))
            {
                commands.emplace_back ("read", std::atoi (read->c_str()));
                const auto& file = files[openName];
                const auto head = "\r\nCONNECT " + std::to_string (file.size()) + "\r\n";
                answer (text, head + file + "\r\nOK\r\n", { head.size(), head.size() + file.size() });
            }
            else if (auto write = argument ("AT+FSWRITE="))
            {
                commands.emplace_back ("write", std::atoi (write->c_str()));
                const auto comma = write->find (',');
                const auto count = comma == std::string::npos ? 0 : std::atol (write->c_str() + comma + 1);
                const auto given = answer (text, count == 0 ? "\r\nCONNECT\r\n\r\nOK\r\n" : "\r\nCONNECT\r\n");
                if (given && count > 0)
                {
                    dataLeft = static_cast<std::size_t> (count);
                    data.clear();
                    writeTarget = openName;
                }
            }
            else if (auto close = argument ("AT+FSCLOSE="))
            {
                commands.emplace_back ("close", std::atoi (close->c_str()));
                answer (text, "\r\nOK\r\n");
            }
            else
            {
                answer (text, "\r\nERROR\r\n");
            }
        }

        /** The line as received goes back first, at once after what is already on
            its way, as a modem with its echo on does. */
        void echoLine (const std::string& received)
        {
            if (echo == Echo::none || hungUp)
                return;

            auto bytes = received;
            if (echo != Echo::asReceived)
            {
                while (! bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r'))
                    bytes.pop_back();
                bytes += echo == Echo::crAlone ? "\r" : "\n";
            }

            const auto delay = std::max (std::chrono::milliseconds (0),
                                         std::chrono::duration_cast<std::chrono::milliseconds> (lastArrival - clock.now()));
            port.arrive (bytes, delay);
            lastArrival = clock.now() + delay;
        }

        /** Gives the answer the input picks; true when the device acts on the command
            (for a write: takes its data). */
        bool answer (const std::string& commandText, const std::string& right, DataSpan fileData = {})
        {
            if (hungUp)
                return false;

            AnswerRecord record { commandText };
            const auto shape = input.byte();
            std::string bytes;

            const auto noise = (shape & 0x10) != 0 ? input.bytes (input.byte() % 64) : std::string();
            record.junk = ! noise.empty();

            const std::string ok = "\r\nOK\r\n";
            const auto endsWithOk = right.size() >= ok.size() && right.compare (right.size() - ok.size(), ok.size(), ok) == 0;

            switch (shape & 0x07)
            {
                case 0: case 1: case 2:   // the right answer, by far the most common
                    bytes = right;
                    record.whole = true;

                    // Now and then refused after all: ERROR where the final OK goes.
                    if ((shape & 0x28) == 0x28 && endsWithOk && commandText.rfind ("AT+FSCLOSE=", 0) != 0)
                    {
                        bytes = right.substr (0, right.size() - ok.size()) + "\r\nERROR\r\n";
                        record.whole = false;
                        record.refused = true;
                    }
                    break;
                case 3:
                {
                    if ((shape & 0x08) != 0 && fileData.end != std::string::npos && fileData.end > fileData.start)
                    {
                        // A read's data that stops a few bytes short, and the rest
                        // of the answer all the same: its OK fills up the count.
                        const auto missing = std::min<std::size_t> (1u + input.byte() % 12u, fileData.end - fileData.start);
                        bytes = right.substr (0, fileData.end - missing) + right.substr (fileData.end);
                        record.cut = true;
                        break;
                    }

                    // Cut short, and nothing more comes. A read's answer cut after
                    // its data still brings the file whole.
                    const auto cutAt = right.empty() ? 0 : input.word() % right.size();
                    bytes = right.substr (0, cutAt);
                    record.cut = cutAt < std::min (fileData.end, right.size());
                    break;
                }
                case 4:
                    bytes = input.bytes (input.word() % 2048);
                    record.junk = true;
                    break;
                case 5:
                    break;   // silence
                case 6:
                    hungUp = true;
                    port.hangUp (std::chrono::milliseconds (input.byte() * 8));
                    break;
                default:
                    bytes = right + input.bytes (input.byte() % 32);   // and something after it
                    record.whole = true;
                    record.junk = true;
                    break;
            }

            bytes = noise + bytes;

            // In pieces, each after its own delay: up to about four seconds, past
            // every time-out. A device answers in order: no answer overtakes the
            // one before it.
            const unsigned pieces = 1u + input.byte() % 4u;
            std::size_t from = 0;
            auto delay = std::chrono::milliseconds (0);

            for (unsigned i = 0; i < pieces && from < bytes.size(); ++i)
            {
                const auto length = i + 1 == pieces ? bytes.size() - from : 1 + input.word() % (bytes.size() - from);
                delay += std::chrono::milliseconds (input.byte() * 4);
                delay = std::max (delay, std::chrono::duration_cast<std::chrono::milliseconds> (lastArrival - clock.now()));
                port.arrive (bytes.substr (from, length), delay);
                lastArrival = clock.now() + delay;
                from += length;
            }

            record.slow = delay > std::chrono::milliseconds (500);

            if ((shape & 0xc0) == 0xc0 && ! hungUp)
            {
                auto pattern = input.bytes (1 + input.byte() % 16);
                if (pattern.empty())
                    pattern = "\r\nRING";

                record.flood = record.junk = true;
                floodBlock.clear();
                while (floodBlock.size() < floodBytesPerTick)
                    floodBlock += pattern;
                floodBlock.resize (floodBytesPerTick);
                floodUntil = clock.now() + floodLimit;
                const auto generation = floodGeneration;
                port.at (clock.now() + delay, [this, generation] (serial::Clock::TimePoint at) { floodTick (generation, at); });
            }

            answers.push_back (record);

            return (shape & 0x07) != 5 && (shape & 0x07) != 6;
        }

        /** One tick's bytes of a flood, and the next tick, until a command ends it. */
        void floodTick (unsigned generation, serial::Clock::TimePoint at)
        {
            if (generation != floodGeneration || hungUp || at >= floodUntil)
                return;

            port.arrive (floodBlock);
            port.at (at + std::chrono::milliseconds (1), [this, generation] (serial::Clock::TimePoint next) { floodTick (generation, next); });
        }

        // A flood: 64 KB each millisecond (64 MB a second: over the two
        // seconds an answer may take, more than the memory limit lets a job
        // keep); a minute of it at most, so that a job that waited it out
        // would still end.
        static constexpr std::size_t floodBytesPerTick = 64 * 1024;
        static constexpr std::chrono::minutes floodLimit { 1 };

        test::SimulatedPort& port;
        test::SimulatedClock& clock;
        InputReader& input;
        const Echo echo;
        unsigned floodGeneration = 0;
        std::string floodBlock;
        serial::Clock::TimePoint floodUntil {};
        serial::Clock::TimePoint lastArrival {};
        std::string line;
        std::string openName;
        std::string writeTarget;
        std::string data;
        std::size_t dataLeft = 0;
    };


    /** The command lines the program sent, in order (data bytes between them
        hold no line that starts with "AT+FS"). */
    std::vector<std::string> commandLinesSent (const std::string& written)
    {
        std::vector<std::string> lines;
        std::size_t start = 0;

        for (auto end = written.find ("\r\n"); end != std::string::npos; end = written.find ("\r\n", start))
        {
            const auto line = written.substr (start, end - start);
            const auto at = line.find ("AT+FS");
            if (at != std::string::npos)
                lines.push_back (line.substr (at));
            start = end + 2;
        }

        return lines;
    }

    /** Every handle the job used, and the one of every open the device answered
        whole and in time, is closed afterwards: the program sent its AT+FSCLOSE.
        (Whether a device still taking data hears it as a command is up to the device.) */
    void checkFilesClosed (const FuzzInputDevice& device, const std::string& written)
    {
        if (device.hungUp)
            return;   // nothing can be sent any more

        const auto lines = commandLinesSent (written);
        const auto closedAfter = [&lines] (std::size_t index, int handle)
        {
            for (auto i = index + 1; i < lines.size(); ++i)
                if (lines[i] == "AT+FSCLOSE=" + std::to_string (handle))
                    return true;
            return false;
        };

        std::size_t opens = 0;

        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            const auto& line = lines[i];

            if (line.rfind ("AT+FSREAD=", 0) == 0 || line.rfind ("AT+FSWRITE=", 0) == 0)
                FUZZ_CHECK (closedAfter (i, std::atoi (line.c_str() + line.find ('=') + 1)));

            if (line.rfind ("AT+FSOPEN=", 0) == 0)
            {
                // The device's answers to opens, in the order the opens were sent.
                // Other bytes from any answer before (arriving late, they may hold a
                // handle line of their own) leave the program no way to tell the
                // device's handle: then only the handles it used are checked.
                std::size_t seen = 0;
                bool junkBefore = false;

                for (const auto& answer : device.answers)
                {
                    const auto isOpen = answer.command.rfind ("AT+FSOPEN=", 0) == 0;

                    if (! isOpen || seen++ != opens)
                    {
                        junkBefore = junkBefore || answer.junk;
                        continue;
                    }

                    if (answer.whole && ! answer.junk && ! answer.slow && ! junkBefore)
                        FUZZ_CHECK (closedAfter (i, deviceHandle));
                    break;
                }

                ++opens;
            }
        }
    }

    /** True when no answer held bytes other than (a part of) the right one: then
        nothing but the device's own answers can make a job succeed. */
    bool noJunk (const FuzzInputDevice& device)
    {
        return std::none_of (device.answers.begin(), device.answers.end(), [] (const AnswerRecord& a) { return a.junk; });
    }

    bool anyReadCut (const FuzzInputDevice& device)
    {
        return std::any_of (device.answers.begin(), device.answers.end(), [] (const AnswerRecord& a)
        {
            return a.cut && a.command.rfind ("AT+FSREAD=", 0) == 0;
        });
    }

    /** An answer the job needs (any but a close's) that was refused, and soon. */
    bool anyRefusedSoon (const FuzzInputDevice& device)
    {
        return std::any_of (device.answers.begin(), device.answers.end(), [] (const AnswerRecord& a)
        {
            return a.refused && ! a.slow;
        });
    }
}

} // namespace vx40::fuzz

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    using namespace vx40;
    using namespace vx40::fuzz;

    InputReader input (data, size);
    const auto job = input.byte();
    const auto cancelAfterReports = input.byte();

    test::SimulatedClock clock;
    test::SimulatedPort port (clock);
    FuzzInputDevice device (port, clock, input, static_cast<Echo> ((job >> 5) & 0x03));
    port.onWrite = [&device] (const std::string& bytes) { device.take (bytes); };

    std::atomic<bool> cancel { false };
    int reports = 0;
    jobs::JobMonitor monitor;
    monitor.cancelRequested = &cancel;
    monitor.onProgress = [&] (uint64_t done, uint64_t expected)
    {
        FUZZ_CHECK (expected == 0 || done <= expected);
        if (cancelAfterReports != 0 && ++reports >= cancelAfterReports)
            cancel = true;
    };

    protocol::DeviceFileClient client (port, clock);
    jobs::JobResult result;

    const auto gongSlot = (job & 0x10) != 0 ? jobs::GongSlot::second : jobs::GongSlot::first;
    const auto gongWritten = gongBytes();

    switch (job % 4)
    {
        case 0:  result = jobs::readPhoneList (client, "phone_numbers.txt", monitor); break;
        case 1:  result = jobs::writePhoneList (client, "phone_numbers.txt", jobs::DeviceBytes { listToWrite }, monitor); break;
        case 2:  result = jobs::writeGong (client, gongSlot, jobs::DeviceBytes { gongWritten }, monitor); break;
        default: result = jobs::readGong (client, jobs::GongSlot::first, monitor); break;
    }

    // While the device sent nothing but its own answers (whole, late or cut), a
    // job succeeds only with the file's bytes whole, and never after a cut read.
    if (result.succeeded() && noJunk (device))
    {
        FUZZ_CHECK (! anyReadCut (device));

        switch (job % 4)
        {
            case 0:  FUZZ_CHECK (result.data == listOnDevice); break;
            case 1:  FUZZ_CHECK (device.files["phone_numbers.txt"] == listToWrite); break;
            case 2:  FUZZ_CHECK (device.files[jobs::gongDeviceFile (gongSlot)] == gongWritten); break;
            default: FUZZ_CHECK (result.data == gongBytes()); break;
        }
    }

    // An ERROR in place of a final OK that comes soon is seen, and fails the job.
    if (noJunk (device) && anyRefusedSoon (device))
        FUZZ_CHECK (! result.succeeded());

    // A device that answered everything right and soon never fails a job that was not stopped.
    const auto allRightAndSoon = std::all_of (device.answers.begin(), device.answers.end(), [] (const AnswerRecord& a)
    {
        return a.whole && ! a.junk && ! a.slow;
    });

    if (allRightAndSoon && ! device.hungUp && cancelAfterReports == 0)
        FUZZ_CHECK (result.succeeded());

    FUZZ_CHECK (! result.status.empty());
    checkFilesClosed (device, port.written());

    // No wait without end: a few time-outs at most, however the device behaves.
    FUZZ_CHECK (clock.elapsed() < std::chrono::minutes (10));
    return 0;
}
