/*
 * Runs a byte-by-byte state machine that separates line data from telnet commands, and doubles
 * 0xFF bytes in outgoing data. The decoder's position, the verb of a begun negotiation and the
 * half-built subnegotiation are members, so a sequence cut between two reads goes on in the next
 * call. Calls must therefore pass the bytes in stream order, with one decoder for each connection.
 * Output is appended to the caller's containers, which are not cleared here.
 */
#include "TelnetStream.h"

namespace vx40::serial
{

TelnetDecoder::TelnetDecoder (std::size_t maxSubnegotiationBytes) : maxPayload (maxSubnegotiationBytes) {}

void TelnetDecoder::feed (const char* bytes, std::size_t count, std::string& data, std::vector<TelnetEvent>& events)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto byte = static_cast<uint8_t> (bytes[i]);

        switch (state)
        {
            case State::data:
                if (byte == telnet::iac)
                    state = State::iac;
                else
                    data.push_back (static_cast<char> (byte));
                break;

            case State::iac:
                if (byte == telnet::iac)
                {
                    data.push_back (static_cast<char> (byte));   // a doubled 0xFF is data
                    state = State::data;
                    break;
                }

                // Set on the second byte already, before the command is complete, and not reset
                // afterwards.
                seenCommand = true;

                // 255 was handled above, so this takes exactly 251 to 254, the four verbs that an
                // option byte follows.
                if (byte >= telnet::will)
                {
                    verb = byte;
                    state = State::option;
                }
                else if (byte == telnet::sb)
                {
                    state = State::subOption;
                }
                else
                {
                    // A lone SE, NOP, GA, a break...: nothing of it is data.
                    events.push_back (TelnetEvent { TelnetEvent::Kind::command, byte });
                    state = State::data;
                }
                break;

            case State::option:
                events.push_back (TelnetEvent { TelnetEvent::Kind::negotiation, verb, byte });
                state = State::data;
                break;

            case State::subOption:
                // Starts from a fresh event, so no payload or truncated flag of an earlier
                // subnegotiation can leak in.
                pending = TelnetEvent { TelnetEvent::Kind::subnegotiation, telnet::sb, byte };
                state = State::subData;
                break;

            case State::subData:
                if (byte == telnet::iac)
                {
                    state = State::subIac;
                }
                else if (pending.payload.size() < maxPayload)
                {
                    pending.payload.push_back (static_cast<char> (byte));
                }
                else
                {
                    // Only the storing stops at the limit; the state stays, so the closing IAC SE
                    // is still recognised and the data after it is not lost.
                    pending.truncated = true;
                }
                break;

            case State::subIac:
                if (byte == telnet::iac)
                {
                    // A doubled 0xFF counts as one byte against the limit.
                    if (pending.payload.size() < maxPayload)
                        pending.payload.push_back (static_cast<char> (byte));
                    else
                        pending.truncated = true;

                    state = State::subData;
                }
                else if (byte == telnet::se)
                {
                    events.push_back (std::move (pending));
                    // The moved-from event has an unspecified payload, so it is reset before its
                    // next use.
                    pending = {};
                    state = State::data;
                }
                else
                {
                    // IAC and anything else inside a subnegotiation is no valid
                    // stream; taken as the end of the subnegotiation and the
                    // start of that command, so that the stream finds its way back.
                    events.push_back (std::move (pending));
                    pending = {};
                    state = State::iac;
                    // When the byte is the first of this call, i wraps from 0 to the largest value
                    // and the loop's ++i brings it back to 0, which is well defined for an
                    // unsigned type.
                    --i;   // the byte is read again as the command after IAC
                }
                break;
        }
    }
}

std::string escapeTelnetData (const char* bytes, std::size_t count)
{
    std::string escaped;
    // A guess that leaves room for one 0xFF in 64 bytes: 6400 bytes reserve 6508. Data with more
    // of them is still escaped in full, the string just grows.
    escaped.reserve (count + count / 64 + 8);

    for (std::size_t i = 0; i < count; ++i)
    {
        escaped.push_back (bytes[i]);
        if (static_cast<uint8_t> (bytes[i]) == telnet::iac)
            escaped.push_back (bytes[i]);
    }

    return escaped;
}

} // namespace vx40::serial
