// How the device-file client frames what the device sends, on a port in
// memory with a simulated clock: which answers give a file and which bytes,
// which fail, and the deadlines each answer is held to. Every case takes
// microseconds, whatever time-outs it runs into.

#include <SimulatedPort.h>

#include <jobs/TimeLeft.h>
#include <protocol/DeviceFileClient.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vx40::test
{

namespace
{
    using Content = protocol::DeviceFileClient::Content;
    using Problem = protocol::DeviceFileClient::TransferProblem;
    using OpenAnswer = protocol::DeviceFileClient::OpenAnswer;
    using CloseAnswer = protocol::DeviceFileClient::CloseAnswer;
    using namespace std::chrono_literals;

    const std::string ok = "\r\nOK\r\n";

    std::string counted (const std::string& bytes)
    {
        return "\r\nCONNECT " + std::to_string (bytes.size()) + "\r\n" + bytes + ok;
    }

    struct Read
    {
        bool succeeded = false;
        std::string bytes;
        Problem problem = Problem::none;
    };

    /** What the device does after its answer, this long after the command
        (whose pause is 100 ms): sends more bytes, or hangs up. */
    struct Then
    {
        std::chrono::milliseconds after {};
        std::string bytes;
        bool hangUp = false;
    };

    /** Reads handle 1 from a device that answers AT+FSREAD=1 with `answer`, at once,
        and then does `then`. */
    Read readWithAnswer (const std::string& answer, Content content, const Then& then = {})
    {
        SimulatedClock clock;
        SimulatedPort port (clock);
        answerCommandLines (port, [&] (const std::string& line)
        {
            if (line != "AT+FSREAD=1")
                return std::string();

            port.arrive (then.bytes, then.after);
            if (then.hangUp)
                port.hangUp (then.after);

            return answer;
        });

        protocol::DeviceFileClient client (port, clock);
        auto file = client.readFile (1, content);
        return { file.succeeded(), std::move (file.bytes), file.problem };
    }
}

TEST (AnswerFraming, AReadGivesExactlyTheFilesBytes)
{
    const std::string list = "+49 30 1234567\r\n# OK to call after 9\r\nCONNECT 5\r\n\r\nOK\r\nERROR\r\n";
    const std::string gong = std::string ("ID3\0\r\nOK\r\n\xff\xfb", 12);
    const auto uncounted = [] (const std::string& bytes) { return "\r\nCONNECT\r\n" + bytes + ok; };

    struct Case { const char* name; std::string answer; Content content; std::string bytes; Then then {}; };

    const Case cases[] = {
        { "a list whose lines look like answers", counted (list), Content::text, list },
        { "gong bytes that hold result lines", counted (gong), Content::binary, gong },
        { "an empty file", counted (""), Content::binary, "" },
        { "stray lines before CONNECT", "\r\nRING\r\n\r\nOK\r\n+CREG: 1\r\n" + counted (list), Content::text, list },

        // Once every counted byte is here, only an ERROR in time takes the file back.
        { "no final OK", "\r\nCONNECT 12\r\n" + gong, Content::binary, gong },
        { "the final OK 3 s late", "\r\nCONNECT 12\r\n" + gong, Content::binary, gong, { 3000ms, ok } },
        { "an ERROR 3 s after the data, too late to count", "\r\nCONNECT 12\r\n" + gong, Content::binary, gong,
          { 3000ms, "\r\nERROR\r\n" } },
        { "an OK, then an ERROR", counted (gong) + "\r\nERROR\r\n", Content::binary, gong },
        { "a list whose last line reads OK", counted ("1\r\nOK"), Content::text, "1\r\nOK" },
        { "a list whose last line reads OK, with its line end", counted ("1\r\nOK\r\n"), Content::text, "1\r\nOK\r\n" },
        { "a line that hangs up right after the data", "\r\nCONNECT 12\r\n" + gong, Content::binary, gong,
          { 0ms, {}, true } },
        { "a list's line that hangs up right after the data", "\r\nCONNECT " + std::to_string (list.size()) + "\r\n" + list,
          Content::text, list, { 500ms, "\r\nOK", true } },

        // A device that echoes its command lines, as a modem does: the line ended as sent, or by CR alone.
        { "an echo ended by CR LF", "AT+FSREAD=1\r\n" + counted (list), Content::text, list },
        { "an echo ended by CR alone", "AT+FSREAD=1\r" + counted (gong), Content::binary, gong },
        { "an echo ended by CR alone, the answer after a while", "AT+FSREAD=1\r", Content::text, list,
          { 700ms, counted (list) } },

        // Without a count: up to the line end that frames the first result line.
        { "a list without a count ends at the first result line",
          "\r\nCONNECT\r\n1\r\n# OK\r\nOK\r\n2\r\nOK\r\n", Content::text, "1\r\n# OK" },
        { "a list without a count, CR LF inside and at its end", uncounted ("1\r\n2\r\n"), Content::text, "1\r\n2\r\n" },
        { "a list without a count or a line end of its own", uncounted ("1\r\n2"), Content::text, "1\r\n2" },
        { "a list without a count ending in LF", uncounted ("1\n2\n"), Content::text, "1\n2\n" },
        { "a list without a count ending in CR", uncounted ("1\r"), Content::text, "1\r" },
        { "a list without a count of one empty line", uncounted ("\r\n"), Content::text, "\r\n" },
        { "an empty list without a count", uncounted (""), Content::text, "" },
        { "a result framed by a lone LF", "\r\nCONNECT\r\n1\r\n2\nOK\n", Content::text, "1\r\n2" },
        { "a result without a line end before it", "\r\nCONNECT\r\nOK\r\n", Content::text, "" },
    };

    for (const auto& c : cases)
    {
        const auto read = readWithAnswer (c.answer, c.content, c.then);
        EXPECT_TRUE (read.succeeded) << c.name;
        EXPECT_EQ (read.bytes, c.bytes) << c.name;
    }
}

TEST (AnswerFraming, AnAnswerThatIsNotWholeIsNoFile)
{
    const std::string list = "+49 30 1234567\r\n";

    struct Case { const char* name; std::string answer; Content content; Problem problem; Then then {}; };

    const Case cases[] = {
        { "ERROR instead of CONNECT", "\r\nERROR\r\n", Content::text, Problem::failed },
        { "no answer", "", Content::text, Problem::failed },
        { "fewer bytes than announced", "\r\nCONNECT 20\r\n" + list, Content::text, Problem::failed },
        { "fewer bytes than announced, then a hang-up", "\r\nCONNECT 20\r\n" + list, Content::binary, Problem::failed,
          { 300ms, {}, true } },
        { "fewer bytes than announced, then OK", "\r\nCONNECT 20\r\n" + list + ok, Content::binary, Problem::failed },
        { "ERROR after the data", "\r\nCONNECT 16\r\n" + list + "\r\nERROR\r\n", Content::text, Problem::failed },
        { "ERROR 1.5 s after the data", "\r\nCONNECT 16\r\n" + list, Content::binary, Problem::failed,
          { 1500ms, "\r\nERROR\r\n" } },
        { "an echo, then ERROR", "AT+FSREAD=1\r\n\r\nERROR\r\n", Content::text, Problem::failed },
        { "an echo and nothing more", "AT+FSREAD=1\r\n", Content::text, Problem::failed },
        { "a list without a count, then ERROR", "\r\nCONNECT\r\n" + list + "\r\nERROR\r\n", Content::text, Problem::failed },
        { "a gong without a count", "\r\nCONNECT\r\nID3\r\nOK\r\n", Content::binary, Problem::failed },
        { "a list without a count or a result", "\r\nCONNECT\r\n" + list, Content::text, Problem::failed },
        { "a count over 64 MiB", "\r\nCONNECT 67108865\r\n", Content::binary, Problem::tooLarge },
        { "a list's count beyond an int", "\r\nCONNECT 99999999999\r\n", Content::text, Problem::tooLarge },
    };

    for (const auto& c : cases)
    {
        const auto read = readWithAnswer (c.answer, c.content, c.then);
        EXPECT_FALSE (read.succeeded) << c.name;
        EXPECT_EQ (read.bytes, "") << c.name;
        EXPECT_EQ (read.problem, c.problem) << c.name;
    }

    // Data that stops a few bytes short, and the result that follows it fills
    // up the count: the OK then seems to come after the file, or not at all.
    for (std::size_t missing = 1; missing <= 9; ++missing)
    {
        for (const auto& result : { ok, std::string ("\r\nERROR\r\n") })
        {
            SCOPED_TRACE (std::to_string (missing) + " bytes missing, then " + (result == ok ? "OK" : "ERROR"));
            const auto read = readWithAnswer ("\r\nCONNECT " + std::to_string (list.size() + missing) + "\r\n" + list + result,
                                              Content::binary);
            EXPECT_FALSE (read.succeeded);
            EXPECT_EQ (read.bytes, "");
            EXPECT_EQ (read.problem, Problem::failed);
        }
    }

    // A count over 64 MiB is too large for a gong as for a list; one that is
    // no number is an invalid answer, never the number read from part of it.
    for (const auto content : { Content::binary, Content::text })
    {
        EXPECT_EQ (readWithAnswer ("\r\nCONNECT 99999999999\r\n", content).problem, Problem::tooLarge);

        for (const auto* count : { "-1", "1e9", "+5", "0x10", "99999999999999999999" })
        {
            SCOPED_TRACE (count);
            const auto read = readWithAnswer (std::string ("\r\nCONNECT ") + count + "\r\n" + list + ok, content);
            EXPECT_FALSE (read.succeeded);
            EXPECT_EQ (read.bytes, "");
            EXPECT_EQ (read.problem, Problem::invalidAnswer);
        }
    }
}

TEST (AnswerFraming, TheOpenAnswerIsHeldToItsDeadlines)
{
    // After the open's pause, the first byte must come within a second, and the
    // final result within two seconds after it.
    struct Case { std::chrono::milliseconds handleLine, okLine; int handle; };

    const Case cases[] = {
        { 0ms,    0ms,    1 },
        { 900ms,  0ms,    1 },
        { 1100ms, 0ms,    -1 },   // silent for too long: a wrong port, a switched-off device
        { 0ms,    1900ms, 1 },
        { 0ms,    2500ms, 1 },    // the handle came: the file is open and must be closed
    };

    for (const auto& c : cases)
    {
        SimulatedClock clock;
        SimulatedPort port (clock);
        port.onWrite = [&] (const std::string&)
        {
            const auto pause = 100ms;
            port.arrive ("\r\n+FSOPEN: 1\r\n", pause + c.handleLine);
            port.arrive (ok, pause + c.handleLine + c.okLine);
        };

        protocol::DeviceFileClient client (port, clock);
        EXPECT_EQ (client.openFile ("phone_numbers.txt", protocol::DeviceFileClient::OpenMode::reading).handle, c.handle)
            << c.handleLine.count() << " ms, " << c.okLine.count() << " ms";
    }
}

TEST (AnswerFraming, AnEchoOfTheCommandIsNoPartOfItsAnswer)
{
    // A modem with its echo on sends each command line back before it answers:
    // ended as it was sent, or by its CR alone. Write data is not echoed.
    for (const std::string lineEnd : { "\r\n", "\r", "\n" })
    {
        SCOPED_TRACE ("echo ended by " + std::string (lineEnd == "\r\n" ? "CR LF" : lineEnd == "\r" ? "CR" : "LF"));

        const auto echoing = [&lineEnd] (SimulatedPort& port, std::function<std::string (const std::string&)> answerTo)
        {
            port.onWrite = [&port, lineEnd, answerTo] (const std::string& bytes)
            {
                if (bytes.rfind ("AT+", 0) != 0)
                    return port.arrive (answerTo (bytes));

                const auto line = bytes.substr (0, bytes.size() - 2);
                port.arrive (line + lineEnd + answerTo (line));
            };
        };

        {
            SimulatedClock clock;
            SimulatedPort port (clock);
            echoing (port, [] (const std::string& line) -> std::string
            {
                if (line.rfind ("AT+FSOPEN=", 0) == 0)
                    return "\r\n+FSOPEN: 2\r\n\r\nOK\r\n";
                if (line.rfind ("AT+FSREAD=", 0) == 0)
                    return counted ("+49 30 1\r\n");
                if (line.rfind ("AT+FSWRITE=", 0) == 0)
                    return "\r\nCONNECT\r\n";
                return ok;   // to the close, and to the written data
            });

            protocol::DeviceFileClient client (port, clock);

            // The echo of this name holds what an open answer holds.
            EXPECT_EQ (client.openFile ("night FSOPEN: 7.txt", protocol::DeviceFileClient::OpenMode::reading).handle, 2);

            const auto read = client.readFile (2, Content::text);
            EXPECT_TRUE (read.succeeded());
            EXPECT_EQ (read.bytes, "+49 30 1\r\n");
            EXPECT_TRUE (client.writeFile (2, Content::text, "+49 30 1\n").succeeded());
            EXPECT_EQ (client.closeFile (2), CloseAnswer::answered);
        }
        {
            // A port that gives back only what it is sent (a loopback plug) has not answered.
            SimulatedClock clock;
            SimulatedPort port (clock);
            echoing (port, [] (const std::string&) { return std::string(); });

            protocol::DeviceFileClient client (port, clock);
            const auto open = client.openFile ("phone_numbers.txt", protocol::DeviceFileClient::OpenMode::reading);
            EXPECT_EQ (open.handle, -1);
            EXPECT_EQ (open.answer, OpenAnswer::unanswered);
            EXPECT_EQ (client.closeFile (1), CloseAnswer::unanswered);
        }
        {
            // An echo, then the refusal: the device is there.
            SimulatedClock clock;
            SimulatedPort port (clock);
            echoing (port, [] (const std::string&) { return std::string ("\r\nERROR\r\n"); });

            protocol::DeviceFileClient client (port, clock);
            const auto open = client.openFile ("phone_numbers.txt", protocol::DeviceFileClient::OpenMode::reading);
            EXPECT_EQ (open.handle, -1);
            EXPECT_NE (open.answer, OpenAnswer::unanswered);
        }
    }
}

TEST (AnswerFraming, FileDataArrivingSlowlyInPiecesIsTakenWhole)
{
    // A megabyte takes a minute and a half at the line rate: the read waits as
    // long as the data keeps coming, however it is cut up.
    SimulatedClock clock;
    SimulatedPort port (clock);
    std::string gong (300 * 1024, '\0');
    for (std::size_t i = 0; i < gong.size(); ++i)
        gong[i] = static_cast<char> (i * 7);

    answerCommandLines (port, [&] (const std::string&)
    {
        const auto answer = counted (gong);
        auto at = 100ms;
        for (std::size_t from = 0; from < answer.size(); from += 997, at += 90ms)
            port.arrive (answer.substr (from, 997), at);
        return std::string();
    });

    protocol::DeviceFileClient client (port, clock);
    const auto read = client.readFile (1, Content::binary);
    ASSERT_TRUE (read.succeeded());
    EXPECT_EQ (read.bytes, gong);
    EXPECT_GT (clock.elapsed(), 25s) << "the data really came slowly";
}

TEST (AnswerFraming, AWriteSendsItsDataOnlyAfterCONNECTAndNeedsTheFinalOK)
{
    struct Case { const char* name; std::string connectAnswer, finalAnswer; bool sent, succeeded; };

    const Case cases[] = {
        { "CONNECT, then OK",     "\r\nCONNECT\r\n", ok,                true,  true },
        { "CONNECT, then ERROR",  "\r\nCONNECT\r\n", "\r\nERROR\r\n",   true,  false },
        { "CONNECT, then nothing", "\r\nCONNECT\r\n", "",               true,  false },
        { "ERROR at once",        "\r\nERROR\r\n",   "",                false, false },
        { "nothing at all",       "",                "",                false, false },
    };

    const std::string gong = "ID3\x04\r\nAT+FSCLOSE=1\r\n";

    for (const auto& c : cases)
    {
        SimulatedClock clock;
        SimulatedPort port (clock);
        port.onWrite = [&] (const std::string& bytes)
        {
            if (bytes.rfind ("AT+FSWRITE=", 0) == 0)
                port.arrive (c.connectAnswer);
            else if (bytes == gong)
                port.arrive (c.finalAnswer);
        };

        protocol::DeviceFileClient client (port, clock);
        EXPECT_EQ (client.writeFile (1, Content::binary, gong).succeeded(), c.succeeded) << c.name;
        EXPECT_EQ (port.written(), "AT+FSWRITE=1," + std::to_string (gong.size()) + "\r\n" + (c.sent ? gong : ""))
            << c.name;
    }
}

TEST (AnswerFraming, AHangUpEndsTheWaitAtOnce)
{
    SimulatedClock clock;
    SimulatedPort port (clock);
    answerCommandLines (port, [&] (const std::string&)
    {
        port.hangUp (200ms);
        return "\r\nCONNECT 100000\r\n" + std::string (500, 'x');
    });

    protocol::DeviceFileClient client (port, clock);
    EXPECT_FALSE (client.readFile (1, Content::binary).succeeded());
    EXPECT_LT (clock.elapsed(), 1s) << "no time-out was waited for";
}

TEST (AnswerFraming, AWritesProgressCountsTheBytesThatLeftThePort)
{
    // A USB serial adapter's driver takes about 4 KB ahead of the line: the
    // bytes it holds have not reached the device yet, so they are not progress.
    SimulatedClock clock;
    SimulatedPort port (clock);
    port.sendAtLineRate (11520.0, 4096);

    const std::string gong (30 * 1024, '\x5a');
    port.onWrite = [&] (const std::string& bytes)
    {
        if (bytes.rfind ("AT+FSWRITE=", 0) == 0)
            port.arrive ("\r\nCONNECT\r\n");
        else if (port.written().size() >= gong.size())
            port.arrive (ok, std::chrono::milliseconds (1000 * 4096 / 11520));   // once the last bytes are in
    };

    struct Report { uint64_t done, onTheLine; double seconds; };
    std::vector<Report> reports;
    jobs::TimeLeftEstimate timeLeft;
    std::vector<std::optional<double>> estimates;
    const auto start = clock.now();

    protocol::DeviceFileClient client (port, clock);
    client.setTransferMonitor ({ [&] (uint64_t done, uint64_t expected)
    {
        const auto seconds = std::chrono::duration<double> (clock.now() - start).count();
        reports.push_back ({ done, port.bytesOnTheLine(), seconds });
        timeLeft.add (seconds, done, expected);
        estimates.push_back (timeLeft.secondsLeft());
    } });

    ASSERT_TRUE (client.writeFile (1, Content::binary, gong).succeeded());

    // The command line is on the line before the data: progress counts file bytes.
    const auto commandBytes = port.written().size() - gong.size();
    ASSERT_GT (reports.size(), 10u);

    for (std::size_t i = 1; i + 1 < reports.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto dataOnTheLine = reports[i].onTheLine > commandBytes ? reports[i].onTheLine - commandBytes : 0;
        EXPECT_EQ (reports[i].done, dataOnTheLine) << "handed over, less what the port still holds";
        EXPECT_GE (reports[i].done, reports[i - 1].done) << "never backwards";
    }

    EXPECT_EQ (reports.back().done, gong.size()) << "all of it, once the device has it";
    EXPECT_LT (reports[reports.size() / 2].done, gong.size() / 2 + 4096) << "not ahead of the line by the buffer";

    // At a steady line rate the time left, once known, only counts down.
    std::optional<double> previous;
    for (const auto& estimate : estimates)
    {
        if (! estimate.has_value())
            continue;
        if (previous.has_value())
        {
            EXPECT_LE (*estimate, *previous + 1e-9);
        }
        previous = estimate;
    }
    EXPECT_TRUE (previous.has_value()) << "an estimate appeared";
}

} // namespace vx40::test
