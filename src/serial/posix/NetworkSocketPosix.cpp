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
    /** Makes `call` (a system call: -1 and errno when it fails) again for as
        long as a signal interrupts it. */
    template <typename Call>
    auto againIfInterrupted (Call&& call)
    {
        for (;;)
        {
            const auto result = call();

            if (! (result < 0 && errno == EINTR))
                return result;
        }
    }

    class PosixNetworkSocket final : public NetworkSocket
    {
    public:
        /** Owns `descriptor`, a new TCP socket, and sets it up for the connect. */
        explicit PosixNetworkSocket (int descriptor) : fd (descriptor)
        {
            // Before connect, so that the window the server is offered fits it.
            ::setsockopt (fd, SOL_SOCKET, SO_SNDBUF, &socketSendBufferBytes, sizeof (socketSendBufferBytes));

            // Commands are a few bytes each, and the device answers them: no waiting for more.
            const int one = 1;
            ::setsockopt (fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof (one));
        }

        ~PosixNetworkSocket() override   { ::close (fd); }

        bool send (const char* data, std::size_t count, std::size_t& sent) override
        {
            const auto n = againIfInterrupted ([&] { return ::send (fd, data, count, MSG_NOSIGNAL | MSG_DONTWAIT); });
            sent = n > 0 ? static_cast<std::size_t> (n) : 0;
            return n >= 0 || errno == EAGAIN || errno == EWOULDBLOCK;
        }

        bool receive (char* destination, std::size_t room, std::size_t& received) override
        {
            const auto n = againIfInterrupted ([&] { return ::recv (fd, destination, room, MSG_DONTWAIT); });
            received = n > 0 ? static_cast<std::size_t> (n) : 0;

            if (n >= 0)
                return n > 0 || room == 0;   // 0: the server closed the connection

            return errno == EAGAIN || errno == EWOULDBLOCK;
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
            pollfd p { fd, events, 0 };
            const int r = againIfInterrupted ([&] { return ::poll (&p, 1, deadline.leftForSystemWait()); });
            return readinessAfterPoll (r, (p.revents & events) != 0, (events & POLLIN) != 0);
        }

        const int fd;
    };
}

ConnectFailure connectFailureFor (int code)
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

// POSIX sockets need no start.
bool socketsReady()   { return true; }

std::unique_ptr<NetworkSocket> connectToAddress (const NumericSocketAddress& target, const Deadline& deadline, int& code)
{
    if (! target.isValid())
    {
        code = EINVAL;
        return nullptr;
    }

    const int fd = ::socket (target.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);

    if (fd < 0)
    {
        code = errno;
        return nullptr;
    }

    // Owned from here: every way out closes it.
    auto socket = std::make_unique<PosixNetworkSocket> (fd);

    const int r = ::connect (fd, target.address(), static_cast<socklen_t> (target.length()));
    code = r == 0 ? 0 : errno;

    if (r != 0 && code == EINPROGRESS)
    {
        code = ETIMEDOUT;
        pollfd p { fd, POLLOUT, 0 };

        if (againIfInterrupted ([&] { return ::poll (&p, 1, deadline.leftForSystemWait()); }) > 0)
        {
            int error = 0;
            socklen_t length = sizeof (error);
            ::getsockopt (fd, SOL_SOCKET, SO_ERROR, &error, &length);
            code = error;
        }
    }

    if (code != 0)
        return nullptr;

    return socket;
}

} // namespace vx40::serial
