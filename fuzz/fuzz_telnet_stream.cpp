// The telnet stream and the RFC 2217 session against whatever a server could
// send, in whatever pieces the reads cut it: the first input byte picks the
// cut length. What must hold for every input:
//   - decoding never crashes, and the subnegotiation cap bounds what is held;
//   - no byte of a telnet command comes out as data: the data is exactly what
//     a byte-at-a-time reference reading of the stream gives;
//   - the answers sent back stay in proportion to the commands received (no
//     answer loops), and are themselves a well-formed telnet stream;
//   - the same stream repeated without end (as a server that never stops
//     sends it: 256 KB of it, when the first byte's top bit says so, taken
//     piece by piece as the network port does) leaves nothing held that
//     grows with it: a subnegotiation's payload stays at the decoder's cap,
//     what each piece gives stays in proportion to the piece, and the run's
//     memory limit (.ci/fuzz.sh) shows any other growth as a failure.

#include "FuzzTarget.h"

#include <serial/Rfc2217.h>
#include <serial/TelnetStream.h>

#include <string>
#include <vector>

namespace vx40::fuzz
{

namespace
{
    /** The data of `input` as read one byte at a time by a fresh decoder. */
    std::string referenceData (const char* input, std::size_t size)
    {
        serial::TelnetDecoder decoder;
        std::string data;
        std::vector<serial::TelnetEvent> events;
        for (std::size_t i = 0; i < size; ++i)
            decoder.feed (input + i, 1, data, events);
        return data;
    }
}

} // namespace vx40::fuzz

extern "C" int LLVMFuzzerInitialize (int*, char***)   { return 0; }

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* bytes, std::size_t size)
{
    using namespace vx40;

    if (size == 0)
        return 0;

    const std::size_t piece = 1 + bytes[0] % 17;
    const auto* input = reinterpret_cast<const char*> (bytes + 1);
    const auto length = size - 1;

    serial::Rfc2217Session session;
    session.start();

    std::string data, reply;
    for (std::size_t at = 0; at < length; at += piece)
        session.receive (input + at, std::min (piece, length - at), data, reply);

    FUZZ_CHECK (data == fuzz::referenceData (input, length));
    FUZZ_CHECK (data.size() <= length);

    // Each command received earns at most one three-byte answer, and the
    // server's acceptance of COM-PORT-OPTION the line settings once (5
    // subnegotiations of at most 12 bytes).
    FUZZ_CHECK (reply.size() <= length + 64);

    // The answers decode as commands only: nothing in them is data.
    serial::TelnetDecoder check;
    std::string replyData;
    std::vector<serial::TelnetEvent> events;
    check.feed (reply.data(), reply.size(), replyData, events);
    FUZZ_CHECK (replyData.empty());
    FUZZ_CHECK (! check.insideCommand());

    // Endless: the stream again and again, each piece's data and answers
    // handed on (and dropped here) as the port hands them on.
    if (length > 0 && (bytes[0] & 0x80) != 0)
    {
        constexpr std::size_t endlessBytes = 256 * 1024;
        serial::Rfc2217Session endless;
        serial::TelnetDecoder endlessDecoder;
        endless.start();

        std::string stream;
        while (stream.size() < 64 * 1024)
            stream.append (input, length);

        std::size_t fed = 0, answered = 0;
        for (std::size_t total = 0; total < endlessBytes; total += stream.size())
        {
            for (std::size_t at = 0; at < stream.size(); at += 4096)
            {
                const auto count = std::min<std::size_t> (4096, stream.size() - at);
                std::string pieceData, pieceReply;
                endless.receive (stream.data() + at, count, pieceData, pieceReply);

                FUZZ_CHECK (pieceData.size() <= count);
                fed += count;

                // What the decoder holds of a subnegotiation never passes its
                // cap, however long the server makes it.
                std::string decodedData;
                std::vector<serial::TelnetEvent> pieceEvents;
                endlessDecoder.feed (stream.data() + at, count, decodedData, pieceEvents);
                for (const auto& event : pieceEvents)
                    FUZZ_CHECK (event.payload.size() <= 64);
                answered += pieceReply.size();

                // The line settings go once, with the acceptance of COM-PORT-OPTION.
                FUZZ_CHECK (answered <= fed + 64);
            }
        }
    }

    return 0;
}
