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

namespace
{
    constexpr int sendBufferBytes = 16 * 1024;

    class WindowsNetworkSocket final : public NetworkSocket
    {
    public:
        explicit WindowsNetworkSocket (SOCKET s) : socket (s) {}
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

            if (r < 0)
                return Readiness::closed;

            if (r == 0)
                return Readiness::timedOut;

            if ((p.revents & events) != 0)
                return Readiness::ready;

            // A hang-up still leaves what arrived before it to be read.
            return events == POLLRDNORM ? Readiness::ready : Readiness::closed;
        }

        const SOCKET socket;
    };

    ConnectFailure failureFor (int code)
    {
        switch (code)
        {
            case WSAECONNREFUSED: return ConnectFailure::refused;
            case WSAETIMEDOUT:    return ConnectFailure::timedOut;
            case WSAEMFILE:       return ConnectFailure::tooManyOpenFiles;
            default:              return ConnectFailure::other;
        }
    }

    SOCKET connectTo (const std::string& address, uint16_t port, const Deadline& deadline, int& code)
    {
        const NumericSocketAddress target (address, port);

        if (! target.isValid())
        {
            code = WSAEINVAL;
            return INVALID_SOCKET;
        }

        const SOCKET s = ::WSASocketW (target.family(), SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);

        if (s == INVALID_SOCKET)
        {
            code = ::WSAGetLastError();
            return INVALID_SOCKET;
        }

        u_long nonBlocking = 1;
        ::ioctlsocket (s, FIONBIO, &nonBlocking);
        ::setsockopt (s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*> (&sendBufferBytes), sizeof (sendBufferBytes));
        const BOOL noDelay = TRUE;
        ::setsockopt (s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*> (&noDelay), sizeof (noDelay));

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
        {
            ::closesocket (s);
            return INVALID_SOCKET;
        }

        return s;
    }
}

// Winsock is started once for the process, on first use (a name looked up,
// a connect), and left running.
bool socketsReady()
{
    static const bool started = []
    {
        WSADATA data {};
        return ::WSAStartup (MAKEWORD (2, 2), &data) == 0;
    }();
    return started;
}

std::unique_ptr<NetworkSocket> connectToAddress (const std::string& numericAddress, uint16_t port, const Deadline& deadline,
                                                 ConnectFailure& failure, uint32_t& osCode)
{
    if (! socketsReady())
    {
        failure = ConnectFailure::other;
        osCode = static_cast<uint32_t> (::WSAGetLastError());
        return nullptr;
    }

    int code = 0;
    const SOCKET s = connectTo (numericAddress, port, deadline, code);

    if (s == INVALID_SOCKET)
    {
        failure = failureFor (code);
        osCode = static_cast<uint32_t> (code);
        return nullptr;
    }

    return std::make_unique<WindowsNetworkSocket> (s);
}

} // namespace vx40::serial
