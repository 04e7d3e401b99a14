#pragma once

// Port names that are network addresses: "rfc2217://HOST:PORT" (a serial port
// behind a telnet server that speaks RFC 2217, such as ser2net) and
// "socket://HOST:PORT" (the bytes of the line as they are, over plain TCP).
// HOST is a name, an IPv4 address or an IPv6 address in brackets ("[::1]").
//
// A pure function, so that the command line and the window can check what was
// typed before anything is opened, and the port opener picks its transport by
// the same rules.

#include "PortInfo.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vx40::serial
{

enum class NetworkTransport
{
    rfc2217,   // telnet with the COM-PORT-OPTION: the server sets up the line for us
    socket     // raw TCP: the server's line is set up on its side
};

struct NetworkAddress
{
    NetworkTransport transport = NetworkTransport::socket;
    std::string host;     // without the brackets of an IPv6 address
    uint16_t port = 0;

    /** "host:port", with brackets around an IPv6 address, as the messages name it. */
    std::string hostAndPort() const;

    /** The name this address is opened by: "rfc2217://host:port". */
    std::string url() const;
};

struct ParsedPortName
{
    enum class Kind
    {
        device,    // no scheme: a device path or "COM5", opened as a local port
        network,   // a valid network address in `address`
        invalid    // a URL that cannot be opened; `problem` says why
    };

    Kind kind = Kind::device;
    NetworkAddress address = {};
    std::string problem = {};   // for the operator: "unknown scheme \"tcp\" (use rfc2217:// or socket://)"
};

/** What `name` names. A name counts as a URL once it starts with a scheme
    (letters, digits, '+', '-', '.') and "://"; everything else is a device. */
ParsedPortName parsePortName (const std::string& utf8Name);
ParsedPortName parsePortName (const std::wstring& name);

/** The port record of a network port that the operator added by its URL: shown
    and opened by its URL (in the form url() gives: "rfc2217://rack-3:2000"), and
    known by that URL wherever it is, as a local port is known by its by-id
    path. Nothing for a name that is no valid network URL. */
std::optional<PortInfo> networkPortRecord (const std::wstring& url);

/** True for a record networkPortRecord() made. */
bool isNetworkPort (const PortInfo& port);

} // namespace vx40::serial
