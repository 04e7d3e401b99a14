// The telnet stream decoder and the RFC 2217 session as pure functions of the
// bytes: each input also cut at every byte offset, so a command split by two
// reads is taken out whole and nothing of it becomes data.

#include "serial/Rfc2217.h"
#include "serial/TelnetStream.h"

#include <gtest/gtest.h>

namespace vx40::test
{

using serial::Rfc2217Session;
using serial::TelnetDecoder;
using serial::TelnetEvent;
namespace telnet = serial::telnet;

namespace
{
    // Takes ints because values above 127 would be a narrowing error in a braced list of signed
    // chars. Bytes are appended one by one, so zeros stay in the string instead of ending it.
    std::string bytes (std::initializer_list<int> values)
    {
        std::string s;
        for (const auto v : values)
            s.push_back (static_cast<char> (v));
        return s;
    }

    TelnetEvent negotiation (uint8_t verb, uint8_t option)   { return { TelnetEvent::Kind::negotiation, verb, option }; }
    TelnetEvent command (uint8_t verb)                        { return { TelnetEvent::Kind::command, verb }; }
    // The payload is what the decoder should hand out: without the option byte, with doubled 255s
    // already made single and without the closing 255, 240.
    TelnetEvent sub (uint8_t option, std::string payload, bool truncated = false)
    {
        return { TelnetEvent::Kind::subnegotiation, telnet::sb, option, std::move (payload), truncated };
    }

    struct Decoded
    {
        std::string data;
        std::vector<TelnetEvent> events;
    };

    // Feeds one decoder piece by piece. The cuts are offsets into the input and must ascend
    // without passing its end, since cut - from is unsigned and would wrap. Two equal offsets are
    // allowed and give an empty feed.
    Decoded decodeInPieces (const std::string& input, std::vector<std::size_t> cuts, std::size_t cap = 64)
    {
        TelnetDecoder decoder (cap);
        Decoded out;
        std::size_t from = 0;
        // The end of the input is the last cut, so an empty list feeds everything in one call.
        cuts.push_back (input.size());

        for (const auto cut : cuts)
        {
            // Every call gets the same two outputs, and feed() adds to them; the result can then
            // be compared with that of an uncut run.
            decoder.feed (input.data() + from, cut - from, out.data, out.events);
            from = cut;
        }

        return out;
    }
}

TEST (TelnetStream, CommandsAreTakenOutWhereverTheReadsCutThem)
{
    struct Case { const char* what; std::string input; std::string data; std::vector<TelnetEvent> events; };

    // In the baud answer the four bytes after 101 are a big-endian number: 0, 1, 194, 0 is 65536 +
    // 194 * 256 = 115200. In the broken subnegotiation, 255 is followed by 251, neither a doubled
    // 255 nor the closing 240, so the payload ends at 1, 2 and the bytes 255, 251, 0 count as a
    // negotiation of their own.
    const Case cases[] = {
        { "plain data", "AT\r\nOK\r\n", "AT\r\nOK\r\n", {} },
        { "doubled 0xFF is one data byte", bytes ({ 0xFF, 0xFF, 0xFB, 0x90, 0xFF, 0xFF }), bytes ({ 0xFF, 0xFB, 0x90, 0xFF }), {} },
        { "negotiations between data", "a" + bytes ({ 255, 251, 3, 255, 253, 44 }) + "b",
          "ab", { negotiation (telnet::will, 3), negotiation (telnet::do_, 44) } },
        { "baud answer in a subnegotiation", "x" + bytes ({ 255, 250, 44, 101, 0, 1, 194, 0, 255, 240 }) + "y",
          "xy", { sub (44, bytes ({ 101, 0, 1, 194, 0 })) } },
        { "0xFF inside a subnegotiation", bytes ({ 255, 250, 44, 101, 0, 0, 255, 255, 255, 255, 255, 240 }) + "z",
          "z", { sub (44, bytes ({ 101, 0, 0, 255, 255 })) } },
        { "NOP and GA", "1" + bytes ({ 255, 241 }) + "2" + bytes ({ 255, 249 }) + "3", "123", { command (241), command (249) } },
        { "lone SE outside a subnegotiation", bytes ({ 255, 240 }) + "q", "q", { command (240) } },
        { "a command inside a broken subnegotiation ends it",
          bytes ({ 255, 250, 44, 1, 2, 255, 251, 0 }) + "d", "d", { sub (44, bytes ({ 1, 2 })), negotiation (telnet::will, 0) } },
        { "an MP3 frame header", bytes ({ 0xFF, 0xFF, 0xFB, 0x90, 0x64 }), bytes ({ 0xFF, 0xFB, 0x90, 0x64 }), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Whole, then cut once at every offset, then cut at every byte.
        std::vector<std::vector<std::size_t>> cutSets { {} };
        // Offsets 0 and size() are included on purpose: they make the first or the last feed
        // empty, which must change nothing.
        for (std::size_t cut = 0; cut <= c.input.size(); ++cut)
            cutSets.push_back ({ cut });
        std::vector<std::size_t> everyByte;
        // Starts at 1 and stops before the end, because decodeInPieces adds the end itself; each
        // feed is then exactly one byte.
        for (std::size_t cut = 1; cut < c.input.size(); ++cut)
            everyByte.push_back (cut);
        cutSets.push_back (everyByte);

        for (const auto& cuts : cutSets)
        {
            const auto out = decodeInPieces (c.input, cuts);
            EXPECT_EQ (out.data, c.data) << "cut at " << (cuts.empty() ? 0 : cuts.front()) << " of " << cuts.size();
            EXPECT_EQ (out.events, c.events) << "cut at " << (cuts.empty() ? 0 : cuts.front()) << " of " << cuts.size();
        }
    }
}

TEST (TelnetStream, AnIacAtTheEndOfAReadWaitsForTheNextByte)
{
    TelnetDecoder decoder;
    std::string data;
    std::vector<TelnetEvent> events;

    // A 255 at the end of a read is ambiguous: it may be half of a doubled data byte or the start
    // of a command. It is held back, so only the "a" comes out here.
    decoder.feed ("a\xff", 2, data, events);
    EXPECT_EQ (data, "a");
    EXPECT_TRUE (decoder.insideCommand());

    decoder.feed ("\xff", 1, data, events);
    EXPECT_EQ (data, "a\xff");
    EXPECT_FALSE (decoder.insideCommand());
    // A doubled 255 is data, not a command, so it must not count as a sign that the other side
    // speaks telnet.
    EXPECT_FALSE (decoder.hasSeenCommand());
}

TEST (TelnetStream, ASubnegotiationThatNeverEndsKeepsNoMoreThanItsCapAndSwallowsNoLaterData)
{
    TelnetDecoder decoder (16);
    std::string data;
    std::vector<TelnetEvent> events;

    const auto start = bytes ({ 255, 250, 44 });
    decoder.feed (start.data(), start.size(), data, events);

    // 1 MiB of payload against a cap of 16 bytes: the rest is dropped as it comes, and no event is
    // given before the end is seen.
    const std::string flood (1 << 20, 'n');
    decoder.feed (flood.data(), flood.size(), data, events);
    EXPECT_TRUE (data.empty());
    EXPECT_TRUE (events.empty());
    EXPECT_TRUE (decoder.insideCommand());

    // The closing pair must still be recognised after the cap was passed, or the decoder would
    // stay inside the command and take "after" for payload.
    const auto end = bytes ({ 255, 240 }) + "after";
    decoder.feed (end.data(), end.size(), data, events);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0], sub (44, std::string (16, 'n'), true));
    EXPECT_EQ (data, "after");
}

TEST (TelnetStream, EveryFFGoesOutDoubledAndComesBackOnce)
{
    std::string all;
    // All 256 byte values and then three more 255s: 259 bytes with four 255s in a row, at offsets
    // 255 to 258. Escaping adds one byte for each, giving 263, and the last eight are all 255.
    for (int i = 0; i < 256; ++i)
        all.push_back (static_cast<char> (i));
    all += bytes ({ 255, 255, 255 });

    const auto escaped = serial::escapeTelnetData (all.data(), all.size());
    EXPECT_EQ (escaped.size(), all.size() + 4);
    EXPECT_EQ (escaped.substr (255, 8), bytes ({ 255, 255, 255, 255, 255, 255, 255, 255 }));

    // Cuts 256 and 258 fall between the two halves of a pair, cut 257 between two pairs.
    const auto out = decodeInPieces (escaped, { 1, 256, 257, 258 });
    EXPECT_EQ (out.data, all);
    EXPECT_TRUE (out.events.empty());
}

//==============================================================================
namespace
{
    std::string iac (int verb, int option)   { return bytes ({ 255, verb, option }); }
    // The payload is not escaped here, so it must not contain 255.
    std::string comPortAnswer (std::initializer_list<int> payload)
    {
        return bytes ({ 255, 250, 44 }) + bytes (payload) + bytes ({ 255, 240 });
    }

    // The requests share the form of the answers; only the code differs, an answer being the
    // request's code plus 100 (1 is answered by 101). The string is compared as a whole, so the
    // order of the five settings matters as well.
    const std::string linkSettings = comPortAnswer ({ 1, 0, 1, 194, 0 })
                                   + bytes ({ 255, 250, 44, 2, 8, 255, 240 }) + bytes ({ 255, 250, 44, 3, 1, 255, 240 })
                                   + bytes ({ 255, 250, 44, 4, 1, 255, 240 }) + bytes ({ 255, 250, 44, 5, 1, 255, 240 });
}

TEST (Rfc2217Session, AsksForTheOptionsAndSendsTheLineSettingsOnceTheServerTakesComPort)
{
    Rfc2217Session session;
    // 251 is WILL and 253 is DO: options 0 and 3 are asked for in both directions, option 44 is
    // only offered from our side.
    EXPECT_EQ (session.start(), iac (251, 0) + iac (253, 0) + iac (251, 3) + iac (253, 3) + iac (251, 44));

    // ser2net's greeting: it does SGA and BINARY, wants them from us, and takes COM-PORT.
    const auto greeting = iac (251, 3) + iac (253, 3) + iac (251, 1) + iac (254, 1) + iac (253, 0) + iac (251, 0) + iac (253, 44);
    std::string data, reply;
    session.receive (greeting.data(), greeting.size(), data, reply);

    EXPECT_TRUE (data.empty());
    EXPECT_TRUE (session.comPortAccepted());
    // Answers to our own requests are not answered again; ECHO is declined; DONT ECHO needs no answer.
    EXPECT_EQ (reply, iac (254, 1) + linkSettings);

    // The settings go once, however often the server says DO again.
    reply.clear();
    // receive() adds to the reply, which is why it is cleared before the repeated DO.
    const auto again = iac (253, 44);
    session.receive (again.data(), again.size(), data, reply);
    EXPECT_EQ (reply, "");
}

TEST (Rfc2217Session, ConfirmationsAreReadAndARefusedSettingIsTold)
{
    struct Case { const char* what; std::string answers; bool baudConfirmed; bool refused; std::string refusal; };

    // Confirmed means that a baud rate was reported, not that it is the wanted one: 0, 0, 37, 128
    // is 37 * 256 + 128 = 9600, which is both confirmed and refused. An answer with three value
    // bytes instead of four is ignored, so it neither confirms nor refuses.
    const Case cases[] = {
        { "all confirmed", comPortAnswer ({ 101, 0, 1, 194, 0 }) + comPortAnswer ({ 102, 8 }) + comPortAnswer ({ 103, 1 })
                             + comPortAnswer ({ 104, 1 }) + comPortAnswer ({ 105, 1 }), true, false, "" },
        { "baud alone", comPortAnswer ({ 101, 0, 1, 194, 0 }), true, false, "" },
        { "9600 baud", comPortAnswer ({ 101, 0, 0, 37, 128 }), true, true, "9600 baud" },
        { "7E2", comPortAnswer ({ 101, 0, 1, 194, 0 }) + comPortAnswer ({ 102, 7 }) + comPortAnswer ({ 103, 3 })
                   + comPortAnswer ({ 104, 2 }), true, true, "7 data bits, parity 3, stop size 2" },
        { "a zero is the value as it is", comPortAnswer ({ 101, 0, 1, 194, 0 }) + comPortAnswer ({ 102, 0 }), true, false, "" },
        { "DTR answers are no flow control", comPortAnswer ({ 101, 0, 1, 194, 0 }) + comPortAnswer ({ 105, 8 }), true, false, "" },
        { "hardware flow control", comPortAnswer ({ 101, 0, 1, 194, 0 }) + comPortAnswer ({ 105, 3 }), true, true, "flow control 3" },
        { "a baud answer of the wrong length", comPortAnswer ({ 101, 0, 194, 0 }), false, false, "" },
        { "another option's subnegotiation", bytes ({ 255, 250, 24, 101, 0, 1, 194, 0, 255, 240 }), false, false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // A new session for each cut, since confirmed values are kept in it and would hide an
        // answer lost at a later offset.
        for (std::size_t cut = 0; cut <= c.answers.size(); ++cut)
        {
            Rfc2217Session session;
            session.start();
            std::string data, reply;
            session.receive (c.answers.data(), cut, data, reply);
            session.receive (c.answers.data() + cut, c.answers.size() - cut, data, reply);

            EXPECT_TRUE (data.empty());
            EXPECT_EQ (session.confirmed().baudRate.has_value(), c.baudConfirmed);
            EXPECT_EQ (session.settingRefused(), c.refused);
            EXPECT_EQ (session.describeRefusal(), c.refusal);
        }
    }
}

TEST (Rfc2217Session, AFloodOfCommandsIsAnsweredOnlyWhereSomethingChanges)
{
    Rfc2217Session session;
    session.start();

    std::string flood;
    for (int i = 0; i < 10000; ++i)
        flood += iac (251, 3) + iac (253, 0) + bytes ({ 255, 241 });

    std::string data, reply;
    session.receive (flood.data(), flood.size(), data, reply);
    EXPECT_TRUE (data.empty());
    EXPECT_EQ (reply, "");   // both were ours already: nothing to answer, ever

    // An option we do not do is declined each time it is asked: the answer per
    // request stays three bytes, so a flood cannot make the replies grow faster.
    std::string unknown;
    // 253, 24 is DO for an option the session does not offer; each is answered by 252, 24 (WONT).
    // The reply was still empty, so 1000 requests give exactly 3000 bytes.
    for (int i = 0; i < 1000; ++i)
        unknown += iac (253, 24);
    session.receive (unknown.data(), unknown.size(), data, reply);
    EXPECT_EQ (reply.size(), 3000u);
    EXPECT_EQ (reply.substr (0, 3), iac (252, 24));
}

TEST (Rfc2217Session, DataInPlaceOfNegotiationStaysDataAndTellsNoTelnet)
{
    Rfc2217Session session;
    session.start();
    // Without a 255 in it the text holds no command, so a server that sends plain data can be told
    // from one that negotiates.
    const std::string text = "\r\nOK\r\nPort already in use\r\n";
    std::string data, reply;
    session.receive (text.data(), text.size(), data, reply);

    EXPECT_EQ (data, text);
    EXPECT_FALSE (session.serverSpeaksTelnet());
    EXPECT_FALSE (session.comPortAccepted());
    EXPECT_TRUE (reply.empty());
}

TEST (Rfc2217Session, PurgeIsOneSubnegotiation)
{
    EXPECT_EQ (Rfc2217Session::purge (serial::comport::purgeReceiveBuffer), bytes ({ 255, 250, 44, 12, 1, 255, 240 }));
}

} // namespace vx40::test
