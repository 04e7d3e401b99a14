#pragma once

// The telnet stream (RFC 854) as a pure function of the bytes: what comes in
// is split into the line's data and the telnet commands and subnegotiations
// found between them, wherever they fall and however the reads cut them.
// What goes out has every 0xFF data byte doubled (IAC IAC): every MP3 frame
// starts with one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx40::serial
{

namespace telnet
{
    constexpr uint8_t se   = 240;   // end of subnegotiation
    constexpr uint8_t sb   = 250;   // start of subnegotiation
    constexpr uint8_t will = 251;
    constexpr uint8_t wont = 252;
    constexpr uint8_t do_  = 253;
    constexpr uint8_t dont = 254;
    constexpr uint8_t iac  = 255;

    constexpr uint8_t binary = 0;
    constexpr uint8_t suppressGoAhead = 3;
    constexpr uint8_t comPortOption = 44;
}

/** One telnet command taken out of the stream. */
struct TelnetEvent
{
    enum class Kind
    {
        negotiation,     // WILL / WONT / DO / DONT `option`
        subnegotiation,  // SB `option` `payload` SE
        command          // any other two-byte command (NOP, GA, BRK, ...): `verb` alone
    };

    Kind kind = Kind::command;
    uint8_t verb = 0;         // WILL..DONT for a negotiation, SB for a subnegotiation, else the command
    uint8_t option = 0;
    std::string payload = {};  // a subnegotiation's bytes, IAC IAC taken as one 0xFF
    bool truncated = false;    // the subnegotiation was longer than the decoder keeps

    bool operator== (const TelnetEvent& other) const
    {
        return kind == other.kind && verb == other.verb && option == other.option && payload == other.payload
            && truncated == other.truncated;
    }
};

class TelnetDecoder
{
public:
    /** A subnegotiation keeps at most `maxSubnegotiationBytes` of its payload; the
        rest is dropped until its IAC SE, so a server that never ends one cannot
        make the decoder hold more. */
    explicit TelnetDecoder (std::size_t maxSubnegotiationBytes = 64);

    /** Takes `count` more bytes of the stream: appends the data among them to
        `data` and the commands to `events`. A command cut by the end of the
        bytes is completed by the next call. */
    void feed (const char* bytes, std::size_t count, std::string& data, std::vector<TelnetEvent>& events);

    /** True while a command or subnegotiation has begun and not ended. */
    bool insideCommand() const noexcept   { return state != State::data; }

    /** True once any telnet command (an IAC that was not a doubled data byte) came. */
    bool hasSeenCommand() const noexcept   { return seenCommand; }

private:
    enum class State { data, iac, option, subOption, subData, subIac };

    State state = State::data;
    uint8_t verb = 0;
    TelnetEvent pending;
    const std::size_t maxPayload;
    bool seenCommand = false;
};

/** `count` data bytes as they go into the stream: each 0xFF doubled. */
std::string escapeTelnetData (const char* bytes, std::size_t count);

} // namespace vx40::serial
