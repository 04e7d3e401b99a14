// A TCP connection on POSIX sockets: non-blocking, every wait a poll().

#include "serial/NetworkSocket.h"

#include "serial/Deadline.h"
#include "serial/SocketAddresses.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vx40::serial
{

namespace
{
    // Small enough that what the server has not taken stays in sight of
    // SIOCOUTQ (and of a stopped transfer), large enough to keep a 115200 baud
    // line busy: 1.4 s of it.
    constexpr int sendBufferBytes = 16 * 1024;

    class PosixNetworkSocket final : public NetworkSocket
    {
    public:
        explicit PosixNetworkSocket (int descriptor) : fd (descriptor) {}
        ~PosixNetworkSocket() override   { ::close (fd); }

        bool send (const char* data, std::size_t count, std::size_t& sent) override
        {
            sent = 0;

            for (;;)
            {
                const auto n = ::send (fd, data, count, MSG_NOSIGNAL | MSG_DONTWAIT);

                if (n >= 0)
                {
                    sent = static_cast<std::size_t> (n);
                    return true;
                }

                if (errno == EINTR)
                    continue;

                return errno == EAGAIN || errno == EWOULDBLOCK;
            }
        }

        bool receive (char* destination, std::size_t room, std::size_t& received) override
        {
            received = 0;

            for (;;)
            {
                const auto n = ::recv (fd, destination, room, MSG_DONTWAIT);

                if (n > 0)
                {
                    received = static_cast<std::size_t> (n);
                    return true;
                }

                if (n == 0)
                    return room == 0;   // the server closed the connection

                if (errno == EINTR)
                    continue;

                return errno == EAGAIN || errno == EWOULDBLOCK;
            }
        }

        Readiness waitReadable (std::chrono::milliseconds timeout) override   { return waitFor (POLLIN, timeout); }
        Readiness waitWritable (std::chrono::milliseconds timeout) override   { return waitFor (POLLOUT, timeout); }

        std::size_t bytesUnsent() override
        {
            int queued = 0;
            return ::ioctl (fd, SIOCOUTQ, &queued) == 0 && queued > 0 ? static_cast<std::size_t> (queued) : 0;
        }

    private:
        Readiness waitFor (short events, std::chrono::milliseconds timeout)
        {
            const auto deadline = Deadline::after (timeout);

            for (;;)
            {
                pollfd p { fd, events, 0 };
                const int r = ::poll (&p, 1, deadline.leftForSystemWait());

                if (r < 0 && errno == EINTR)
                    continue;

                if (r < 0)
                    return Readiness::closed;

                if (r == 0)
                    return Readiness::timedOut;

                // A hang-up still leaves what arrived before it to be read.
                if ((p.revents & events) != 0)
                    return Readiness::ready;

                return (events & POLLIN) != 0 ? Readiness::ready : Readiness::closed;
            }
        }

        const int fd;
    };

    ConnectFailure failureFor (int code)
    {
        switch (code)
        {
            case ECONNREFUSED:  return ConnectFailure::refused;
            case ETIMEDOUT:     return ConnectFailure::timedOut;
            case EMFILE:
            case ENFILE:        return ConnectFailure::tooManyOpenFiles;
            default:            return ConnectFailure::other;
        }
    }

    /** One connect to one numeric address; the descriptor, or -1 with `code` set. */
    int connectTo (const std::string& address, uint16_t port, const Deadline& deadline, int& code)
    {
        const NumericSocketAddress target (address, port);

        if (! target.isValid())
        {
            code = EINVAL;
            return -1;
        }

        const int fd = ::socket (target.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);

        if (fd < 0)
        {
            code = errno;
            return -1;
        }

        // Before connect, so that the window the server is offered fits it.
        ::setsockopt (fd, SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, sizeof (sendBufferBytes));

        // Commands are a few bytes each, and the device answers them: no waiting for more.
        const int one = 1;
        ::setsockopt (fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof (one));

        int r = ::connect (fd, target.address(), static_cast<socklen_t> (target.length()));
        code = r == 0 ? 0 : errno;

        if (r != 0 && code == EINPROGRESS)
        {
            code = ETIMEDOUT;

            for (;;)
            {
                pollfd p { fd, POLLOUT, 0 };
                r = ::poll (&p, 1, deadline.leftForSystemWait());

                if (r < 0 && errno == EINTR)
                    continue;

                if (r > 0)
                {
                    int error = 0;
                    socklen_t length = sizeof (error);
                    ::getsockopt (fd, SOL_SOCKET, SO_ERROR, &error, &length);
                    code = error;
                }

                break;
            }
        }

        if (code != 0)
        {
            ::close (fd);
            return -1;
        }

        return fd;
    }
}

// POSIX sockets need no start.
bool socketsReady()   { return true; }

std::unique_ptr<NetworkSocket> connectToAddress (const std::string& numericAddress, uint16_t port, const Deadline& deadline,
                                                 ConnectFailure& failure, uint32_t& osCode)
{
    int code = 0;
    const int fd = connectTo (numericAddress, port, deadline, code);

    if (fd < 0)
    {
        failure = failureFor (code);
        osCode = static_cast<uint32_t> (code);
        return nullptr;
    }

    return std::make_unique<PosixNetworkSocket> (fd);
}

} // namespace vx40::serial
