#pragma once

// A TCP connection to a serial port server, as little of the operating
// system's sockets as the network port needs: connect (never listen), send and
// receive without waiting, waits bounded by a time. One implementation file
// per system (posix/NetworkSocketPosix.cpp, windows/NetworkSocketWindows.cpp)
// for the socket and the connect to one address; trying each address of a
// host within one time is the same everywhere (NetworkConnect.cpp), and so are
// the name lookup and the numeric addresses connect() takes (SocketAddresses.cpp).

#include "Deadline.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx40::serial
{

/** Turns a host name into numeric addresses ("127.0.0.1", "::1"). A seam, so
    that tests of a name that does not resolve never ask a real resolver. */
class HostResolver
{
public:
    virtual ~HostResolver() = default;

    /** The addresses of `host`, in the order to try them; empty when it has none. */
    virtual std::vector<std::string> resolve (const std::string& host) = 0;

    /** The system's resolver (getaddrinfo, SocketAddresses.cpp). */
    static HostResolver& system();
};

class NetworkSocket
{
public:
    virtual ~NetworkSocket() = default;

    /** Sends what the connection takes now, at most `count` bytes; `sent` may be 0.
        False when the connection is broken. */
    virtual bool send (const char* data, std::size_t count, std::size_t& sent) = 0;

    /** Takes what has arrived, at most `room` bytes; `received` may be 0. False
        once the server has closed the connection or it broke, and nothing was taken. */
    virtual bool receive (char* destination, std::size_t room, std::size_t& received) = 0;

    enum class Readiness { ready, timedOut, closed };

    /** Waits until bytes can be received (or the connection has ended: ready too,
        receive() then tells), at most `timeout`. */
    virtual Readiness waitReadable (std::chrono::milliseconds timeout) = 0;

    /** Waits until more can be sent, at most `timeout`; closed when it broke. */
    virtual Readiness waitWritable (std::chrono::milliseconds timeout) = 0;

    /** Bytes sent that the other side has not taken yet (Linux SIOCOUTQ); 0 where
        the system cannot tell (Winsock). */
    virtual std::size_t bytesUnsent() = 0;
};

enum class ConnectFailure { none, hostNotFound, refused, timedOut, tooManyOpenFiles, other };

/** Connects to `port` at the first of `host`'s addresses that answers within
    `timeout` in all. The send buffer is kept small: the line drains it at 11.5 KB
    a second, and bytes queued in it are bytes a stopped transfer cannot take back. */
std::unique_ptr<NetworkSocket> connectSocket (const std::string& host, uint16_t port, std::chrono::milliseconds timeout,
                                              HostResolver& resolver, ConnectFailure& failure, uint32_t& osCode);

/** The send buffer each system's socket asks for, small enough that what the
    server has not taken stays in sight (of SIOCOUTQ, of a stopped transfer),
    large enough to keep a 115200 baud line busy: 1.4 s of it. */
constexpr int socketSendBufferBytes = 16 * 1024;

/** What one poll of a socket (poll, WSAPoll) says about a wait: `result` is
    the call's, `cameWhatWasAsked` whether an event waited for was reported.
    A hang-up still leaves what arrived before it to be read, so a wait to
    read is ready then and receive() tells. */
inline NetworkSocket::Readiness readinessAfterPoll (int result, bool cameWhatWasAsked, bool waitedToRead)
{
    if (result < 0)
        return NetworkSocket::Readiness::closed;

    if (result == 0)
        return NetworkSocket::Readiness::timedOut;

    return cameWhatWasAsked || waitedToRead ? NetworkSocket::Readiness::ready : NetworkSocket::Readiness::closed;
}

class NumericSocketAddress;

/** The system's part of one connect, for connectSocket(): a socket connected
    to `target` before `deadline`, or nothing with the system's error code in
    `code` (EINVAL, WSAEINVAL when the text was no numeric address). One
    implementation per system. */
std::unique_ptr<NetworkSocket> connectToAddress (const NumericSocketAddress& target, const Deadline& deadline, int& code);

/** What the system's error code of a failed connect says: each system's own table. */
ConnectFailure connectFailureFor (int code);

} // namespace vx40::serial
