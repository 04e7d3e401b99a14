#pragma once

// The client's side of RFC 2217 (telnet COM-PORT-OPTION) for the VX40 link,
// as a pure function of the bytes: what the server sends goes in, and out come
// the line's data, the bytes to send back, and what the server has confirmed.
// No socket and no clock here; NetworkSerialPort runs it on a connection.
//
// The client asks for BINARY both ways, SUPPRESS-GO-AHEAD both ways and
// COM-PORT-OPTION, and once the server takes COM-PORT-OPTION asks for 115200
// baud, 8 data bits, no parity, one stop bit and no flow control. Options the
// server offers beyond those are declined.

#include "TelnetStream.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vx40::serial
{

namespace comport
{
    // Client to server; the server answers with the same code + 100.
    constexpr uint8_t setBaudRate = 1;
    constexpr uint8_t setDataSize = 2;
    constexpr uint8_t setParity   = 3;
    constexpr uint8_t setStopSize = 4;
    constexpr uint8_t setControl  = 5;
    constexpr uint8_t purgeData   = 12;
    constexpr uint8_t serverOffset = 100;

    constexpr uint8_t parityNone = 1;
    constexpr uint8_t stopSizeOne = 1;
    constexpr uint8_t noFlowControl = 1;

    constexpr uint8_t purgeReceiveBuffer = 1;    // what the server has from the line and not sent us yet
    constexpr uint8_t purgeTransmitBuffer = 2;   // what the server has from us and not put on the line yet

    constexpr uint32_t linkBaudRate = 115200;
}

/** What the server has said of the line settings so far. */
struct ComPortConfirmations
{
    std::optional<uint32_t> baudRate;
    std::optional<uint8_t> dataSize;
    std::optional<uint8_t> parity;
    std::optional<uint8_t> stopSize;
    std::optional<uint8_t> control;
    int purges = 0;
};

class Rfc2217Session
{
public:
    explicit Rfc2217Session (std::size_t maxSubnegotiationBytes = 64);

    /** What the client sends first: its requests for the options. */
    std::string start();

    /** Takes `count` bytes from the server: appends the line's data to `data`
        and what must go back to the server to `reply`. */
    void receive (const char* bytes, std::size_t count, std::string& data, std::string& reply);

    /** `count` bytes of the line's data, as they go to the server. */
    static std::string encodeData (const char* bytes, std::size_t count)   { return escapeTelnetData (bytes, count); }

    /** The command that has the server throw away a buffer (comport::purge...). */
    static std::string purge (uint8_t which);

    const ComPortConfirmations& confirmed() const noexcept   { return confirmations; }

    /** The server has agreed to COM-PORT-OPTION (DO 44). */
    bool comPortAccepted() const noexcept   { return comPortOn; }

    /** The server has refused COM-PORT-OPTION (DONT 44): it cannot set the line. */
    bool comPortRefused() const noexcept    { return comPortDeclined; }

    /** The server has sent any telnet command at all. */
    bool serverSpeaksTelnet() const noexcept   { return decoder.hasSeenCommand(); }

    /** True when a confirmed setting differs from the link's (115200 8N1, no flow control). */
    bool settingRefused() const;

    /** The settings the server confirmed, for a message: "9600 baud, 7 data bits". */
    std::string describeRefusal() const;

private:
    void take (const TelnetEvent& event, std::string& reply);
    void takeComPortAnswer (const std::string& payload);
    std::string lineSettings() const;

    TelnetDecoder decoder;
    ComPortConfirmations confirmations;

    // Per option, whether we have asked for (or agreed to) it on each side, so
    // that an answer to our own request is not answered again (no loops).
    bool weWill[256] = {};
    bool weDo[256] = {};
    bool comPortOn = false;
    bool comPortDeclined = false;
    bool settingsSent = false;
};

} // namespace vx40::serial
