// What a device may send, on a port in memory with a simulated clock: the
// 64 MiB limit counts the file's bytes and nothing of their framing; a file's
// buffer grows with what arrives; every answer is held to its budget; a drip
// ends at its rate window, not at the hours its announced size would allow;
// and a unit that floods, drips or goes while it is asked who it is is not
// taken for one that answered.

#include <SimulatedPort.h>

#include <protocol/DeviceFileClient.h>
#include <protocol/TransferLimits.h>
#include <protocol/UnitIdentity.h>

#include <gtest/gtest.h>

namespace vx40::test
{

namespace
{
    using Client = protocol::DeviceFileClient;
    using Content = Client::Content;
    using Problem = Client::TransferProblem;
    using Failure = Client::ReadFailure;
    using namespace std::chrono_literals;

    const std::string ok = "\r\nOK\r\n";
    constexpr uint64_t limit = protocol::maxTransferBytes;

    /** `bytes` bytes of a gong with result lines inside it, so that data taken for an answer would show. */
    std::string fileOf (uint64_t size)
    {
        const std::string piece = "\xff\xfb\x90\x64\r\nOK\r\nCONNECT 5\r\n";
        std::string file;
        file.reserve (size);
        while (file.size() < size)
            file += piece;
        file.resize (size);
        return file;
    }

    /** Answers AT+FSREAD=1 with `head`, then each of `pieces` `every` after the one before. */
    void answerRead (SimulatedPort& port, std::string head, std::vector<std::string> pieces = {},
                     std::chrono::milliseconds every = 0ms)
    {
        answerCommandLines (port, [&port, head, pieces, every] (const std::string& line)
        {
            if (line != "AT+FSREAD=1")
                return ok;

            for (std::size_t i = 0; i < pieces.size(); ++i)
                port.arrive (pieces[i], every * static_cast<int> (i + 1));

            return head;
        });
    }
}

TEST (AnswerBudget, The64MiBLimitCountsTheFilesBytesOnly)
{
    struct Case { uint64_t size; bool whole; };
    const Case cases[] = { { limit - 8, true }, { limit, true }, { limit + 1, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        SimulatedClock clock;
        SimulatedPort port (clock);

        // The announced bytes, all at once and then the final result, as an
        // unpaced line brings them: the whole answer is larger than 64 MiB.
        const auto file = c.whole ? fileOf (c.size) : std::string();
        answerRead (port, "\r\nCONNECT " + std::to_string (c.size) + "\r\n" + file + ok);

        Client client (port, clock);
        const auto read = client.readFile (1, Content::binary);
        EXPECT_EQ (read.succeeded(), c.whole);

        if (c.whole)
        {
            EXPECT_TRUE (read.bytes == file) << "the file's bytes, exactly";

            // The buffer took the file's size and at most a few MB more.
            EXPECT_LE (read.bytes.capacity(), c.size + 4 * 1024 * 1024);
        }
        else
        {
            EXPECT_EQ (read.problem, Problem::tooLarge);
        }
    }
}

TEST (AnswerBudget, ADripEndsAsTooSlowAtItsWindowWhileASlowButSteadyReadIsWhole)
{
    struct Case
    {
        const char* what;
        uint64_t size;
        std::chrono::milliseconds every;   // one piece of `piece` bytes this often
        std::size_t piece;
        bool whole;
    };

    const Case cases[] = {
        // A byte every 1.5 s of an announced 64 MiB: 3.2 hours by the size's deadline.
        { "a drip of 64 MiB announced", limit, 1500ms, 1, false },
        // (Slower than half the rate, a read runs into its deadline of twice its line time.)
        { "half the line's rate, for longer than a window", 60000, 1000ms, 5760, true },
        { "a twentieth of the line's rate", 60000, 1000ms, 576, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SimulatedClock clock;
        SimulatedPort port (clock);

        const auto pieces = std::min<uint64_t> (c.size / c.piece + 1, 200);
        std::vector<std::string> arrivals;
        std::string sent;
        for (uint64_t i = 0; i < pieces && sent.size() < c.size; ++i)
        {
            arrivals.push_back (fileOf (std::min<uint64_t> (c.piece, c.size - sent.size())));
            sent += arrivals.back();
        }
        if (sent.size() == c.size)
            arrivals.back() += ok;

        answerRead (port, "\r\nCONNECT " + std::to_string (c.size) + "\r\n", arrivals, c.every);

        Client client (port, clock);
        const auto started = clock.elapsed();
        const auto read = client.readFile (1, Content::binary);
        EXPECT_EQ (read.succeeded(), c.whole);

        if (! c.whole)
        {
            EXPECT_EQ (read.failure, Failure::tooSlow);
            const auto took = clock.elapsed() - started;
            EXPECT_GE (took, protocol::slowReadWindow);
            EXPECT_LT (took, protocol::slowReadWindow + 2s) << "judged at the window's end";
        }
        else
        {
            EXPECT_EQ (read.bytes.size(), c.size);
        }
    }
}

TEST (AnswerBudget, EveryAnswerIsHeldToItsBudgetAndMoreIsAnswerTooLong)
{
    const auto lines = [] (std::size_t bytes)
    {
        std::string text;
        while (text.size() < bytes)
            text += "\r\nRING";
        return text;
    };

    // Stray lines that keep an answer within its 4 KB, and ones that do not.
    const auto within = lines (protocol::maxAnswerBytes - 64);
    const auto beyond = lines (protocol::maxAnswerBytes + 16);

    {
        SimulatedClock clock;
        SimulatedPort port (clock);
        answerCommandLines (port, [&] (const std::string&) { return within + "\r\n+FSOPEN: 3\r\n" + ok; });
        Client client (port, clock);
        EXPECT_EQ (client.openFile ("gong.mp3", Client::OpenMode::reading).handle, 3);
    }
    {
        SimulatedClock clock;
        SimulatedPort port (clock);
        answerCommandLines (port, [&] (const std::string&) { return beyond + "\r\n+FSOPEN: 3\r\n" + ok; });
        Client client (port, clock);
        const auto open = client.openFile ("gong.mp3", Client::OpenMode::reading);
        EXPECT_EQ (open.handle, -1);
        EXPECT_EQ (open.answer, Client::OpenAnswer::tooLong);
    }
    {
        // The same answer a byte every 300 ms: its time runs out while it still comes.
        SimulatedClock clock;
        SimulatedPort port (clock);
        const std::string answer = "\r\n+FSOPEN: 3\r\n" + ok;
        answerCommandLines (port, [&] (const std::string&)
        {
            for (std::size_t i = 0; i < answer.size(); ++i)
                port.arrive (answer.substr (i, 1), std::chrono::milliseconds (300 * static_cast<int> (i)));
            return std::string();
        });
        Client client (port, clock);
        const auto open = client.openFile ("gong.mp3", Client::OpenMode::reading);
        EXPECT_EQ (open.handle, -1);
        EXPECT_EQ (open.answer, Client::OpenAnswer::tooSlow);
    }

    // A CONNECT line after too much, and the bytes after a whole file.
    for (const auto& [what, answer] : { std::pair<std::string, std::string> { "before CONNECT", beyond + "\r\nCONNECT 3\r\nabc" + ok },
                                        std::pair<std::string, std::string> { "after the file", "\r\nCONNECT 3\r\nabc" + beyond + ok },
                                        std::pair<std::string, std::string> { "a list without a count",
                                                                              "\r\nCONNECT\r\n" + lines (200 * 1024) + ok } })
    {
        SCOPED_TRACE (what);
        SimulatedClock clock;
        SimulatedPort port (clock);
        answerRead (port, answer);
        Client client (port, clock);
        const auto read = client.readFile (1, Content::text);
        EXPECT_FALSE (read.succeeded());
        EXPECT_EQ (read.failure, Failure::tooLong);
        EXPECT_EQ (read.bytes, "");
    }

    {
        SimulatedClock clock;
        SimulatedPort port (clock);
        answerCommandLines (port, [&] (const std::string&) { return beyond + "\r\nOrvek\r\n" + ok; });
        Client client (port, clock);
        EXPECT_EQ (client.askInformation ("AT+GMI").answer, Client::InformationAnswer::tooLong);
    }
}

TEST (AnswerBudget, AUnitThatFloodsDripsOrGoesIsNotIdentifiedAndOneThatSaysErrorIs)
{
    using Problem = protocol::IdentifyProblem;

    struct Case
    {
        const char* what;
        std::function<void (SimulatedPort&, const std::string& command)> device;
        Problem problem;
        std::size_t asked;   // commands sent
    };

    const auto info = [] (const std::string& text) { return "\r\n" + text + "\r\n" + ok; };

    const Case cases[] = {
        { "ERROR to all four", [] (SimulatedPort& p, const std::string&) { p.arrive ("\r\nERROR\r\n"); }, Problem::none, 4 },
        { "garbage to all four", [] (SimulatedPort& p, const std::string&) { p.arrive ("\r\n\x01\x7f#\r\n"); }, Problem::noAnswer, 4 },
        { "silence", [] (SimulatedPort&, const std::string&) {}, Problem::noAnswer, 1 },
        { "an endless line", [] (SimulatedPort& p, const std::string&) { p.arrive (std::string (64 * 1024, 'A')); },
          Problem::tooLong, 1 },
        { "a byte every 300 ms", [] (SimulatedPort& p, const std::string&)
          {
              for (int i = 1; i <= 20; ++i)
                  p.arrive ("x", std::chrono::milliseconds (300 * i));
          }, Problem::tooSlow, 1 },
        { "the line goes at the model", [&info] (SimulatedPort& p, const std::string& command)
          {
              if (command == "AT+GMI")
                  p.arrive (info ("Orvek"));
              else
                  p.hangUp();
          }, Problem::lineGone, 2 },
        { "a flood at the model, after the maker", [&info] (SimulatedPort& p, const std::string& command)
          {
              p.arrive (command == "AT+GMI" ? info ("Orvek") : std::string (64 * 1024, 'A'));
          }, Problem::tooLong, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SimulatedClock clock;
        SimulatedPort port (clock);
        std::size_t asked = 0;
        answerCommandLines (port, [&] (const std::string& command)
        {
            ++asked;
            c.device (port, command);
            return std::string();
        });

        Client client (port, clock);
        const auto found = protocol::askIdentity (client);
        EXPECT_EQ (found.problem, c.problem);
        EXPECT_EQ (asked, c.asked);

        if (c.problem == Problem::none)
        {
            EXPECT_EQ (found.identity, protocol::UnitIdentity {}) << "answered, every field unknown";
        }
    }
}

} // namespace vx40::test
