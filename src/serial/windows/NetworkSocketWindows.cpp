// A TCP connection on Winsock: non-blocking, every wait a WSAPoll(). Winsock
// cannot tell how much of what was sent the other side has not taken yet, so
// bytesUnsent() is 0 here and progress counts what the socket took.

#include "serial/NetworkSocket.h"

#include "serial/Deadline.h"
#include "serial/SocketAddresses.h"

#include <algorithm>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace vx40::serial
{

// Winsock is started once for the process, on first use (a name looked up,
// an address read, a connect), and left running.
bool socketsReady()
{
    static const bool started = []
    {
        WSADATA data {};
        return ::WSAStartup (MAKEWORD (2, 2), &data) == 0;
    }();
    return started;
}

namespace
{
    class WindowsNetworkSocket final : public NetworkSocket
    {
    public:
        /** Owns `s`, a new TCP socket, and sets it up for the connect:
            non-blocking, its send buffer small, no waiting for more to send. */
        explicit WindowsNetworkSocket (SOCKET s) : socket (s)
        {
            u_long nonBlocking = 1;
            ::ioctlsocket (socket, FIONBIO, &nonBlocking);
            ::setsockopt (socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*> (&socketSendBufferBytes), sizeof (socketSendBufferBytes));
            const BOOL noDelay = TRUE;
            ::setsockopt (socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*> (&noDelay), sizeof (noDelay));
        }

        ~WindowsNetworkSocket() override   { ::closesocket (socket); }

        bool send (const char* data, std::size_t count, std::size_t& sent) override
        {
            sent = 0;
            const auto n = ::send (socket, data, static_cast<int> (std::min<std::size_t> (count, 1 << 30)), 0);

            if (n >= 0)
            {
                sent = static_cast<std::size_t> (n);
                return true;
            }

            return ::WSAGetLastError() == WSAEWOULDBLOCK;
        }

        bool receive (char* destination, std::size_t room, std::size_t& received) override
        {
            received = 0;
            const auto n = ::recv (socket, destination, static_cast<int> (std::min<std::size_t> (room, 1 << 30)), 0);

            if (n > 0)
            {
                received = static_cast<std::size_t> (n);
                return true;
            }

            if (n == 0)
                return room == 0;   // the server closed the connection

            return ::WSAGetLastError() == WSAEWOULDBLOCK;
        }

        Readiness waitReadable (std::chrono::milliseconds timeout) override   { return waitFor (POLLRDNORM, timeout); }
        Readiness waitWritable (std::chrono::milliseconds timeout) override   { return waitFor (POLLWRNORM, timeout); }

        std::size_t bytesUnsent() override   { return 0; }

    private:
        Readiness waitFor (SHORT events, std::chrono::milliseconds timeout)
        {
            WSAPOLLFD p {};
            p.fd = socket;
            p.events = events;

            const int r = ::WSAPoll (&p, 1, Deadline::after (timeout).leftForSystemWait());
            return readinessAfterPoll (r, (p.revents & events) != 0, events == POLLRDNORM);
        }

        const SOCKET socket;
    };
}

ConnectFailure connectFailureFor (int code)
{
    switch (code)
    {
        case WSAECONNREFUSED: return ConnectFailure::refused;
        case WSAETIMEDOUT:    return ConnectFailure::timedOut;
        case WSAEMFILE:       return ConnectFailure::tooManyOpenFiles;
        default:              return ConnectFailure::other;
    }
}

std::unique_ptr<NetworkSocket> connectToAddress (const NumericSocketAddress& target, const Deadline& deadline, int& code)
{
    if (! socketsReady())
    {
        code = ::WSAGetLastError();
        return nullptr;
    }

    if (! target.isValid())
    {
        code = WSAEINVAL;
        return nullptr;
    }

    const SOCKET s = ::WSASocketW (target.family(), SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);

    if (s == INVALID_SOCKET)
    {
        code = ::WSAGetLastError();
        return nullptr;
    }

    // Owned from here: every way out closes it.
    auto socket = std::make_unique<WindowsNetworkSocket> (s);

    int r = ::connect (s, target.address(), static_cast<int> (target.length()));
    code = r == 0 ? 0 : ::WSAGetLastError();

    if (r != 0 && code == WSAEWOULDBLOCK)
    {
        // Winsock reports a failed connect in the exception set, not as writable.
        WSAPOLLFD p {};
        p.fd = s;
        p.events = POLLWRNORM;
        r = ::WSAPoll (&p, 1, deadline.leftForSystemWait());
        code = WSAETIMEDOUT;

        if (r > 0)
        {
            int error = 0;
            int length = sizeof (error);
            ::getsockopt (s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*> (&error), &length);
            code = (p.revents & POLLWRNORM) != 0 && error == 0 ? 0 : (error != 0 ? error : WSAECONNREFUSED);
        }
    }

    if (code != 0)
        return nullptr;

    return socket;
}

} // namespace vx40::serial
