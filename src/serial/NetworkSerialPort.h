#pragma once

// A serial port reached over TCP: "rfc2217://host:port" through a telnet
// server that sets up the line for us (RFC 2217), or "socket://host:port"
// with the line's bytes as they are. Either is a SerialPort like a local one,
// so nothing above the serial layer knows the difference.

#include "Clock.h"
#include "NetworkSocket.h"
#include "PortUrl.h"
#include "SerialPort.h"

#include <chrono>
#include <memory>
#include <string>

namespace vx40::serial
{

struct NetworkPortOptions
{
    HostResolver* resolver = &HostResolver::system();

    /** What the port's waits and pauses take their time from (null: the system's). */
    Clock* clock = nullptr;

    /** No connection within this time is a failure of its own (connectTimeout). */
    std::chrono::milliseconds connectTimeout { 5000 };

    /** rfc2217://: the server must confirm the baud rate within this time. */
    std::chrono::milliseconds negotiationTimeout { 3000 };

    /** socket://: how long the first bytes are watched for a telnet server or a
        "port in use" refusal, both of which a server sends as it accepts. They
        arrive about one round trip after the connect, and the connect itself
        took one: the watch is `greetingWatchFloor` plus four times the time the
        connect took, at most `greetingWatch`. (ser2net on loopback greets
        within a millisecond; every job on a socket:// port waits this out.) */
    std::chrono::milliseconds greetingWatch { 300 };
    std::chrono::milliseconds greetingWatchFloor { 100 };

    /** A server that says its port is in use is asked again for this long: the
        client before may just be leaving. */
    std::chrono::milliseconds busyRetryTime { 1000 };
};

/** Connects to `address` and sets the line up for the link. On failure returns
    nothing and says why in `error` (its reason one of the network ones, or
    busy, or gone), with the cause for the operator. */
std::unique_ptr<SerialPort> openNetworkPort (const NetworkAddress& address, const std::wstring& name, OpenError& error,
                                             const NetworkPortOptions& options = {});

} // namespace vx40::serial
