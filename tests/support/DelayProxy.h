#pragma once

// A TCP relay on 127.0.0.1 that holds every byte for a fixed time in each
// direction before passing it on: a slow link (a far site, a VPN) in front of
// a loopback server. Like a real path it carries only so much at once: past
// `windowBytes` held in one direction it stops reading that side, so TCP's
// own flow control pushes back on the sender. One client at a time; each
// client gets its own connection to the server.

#include "LoopbackServers.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vx40::test
{

class DelayProxy
{
public:
    explicit DelayProxy (uint16_t serverPort, std::chrono::milliseconds delayEachWay = std::chrono::milliseconds (50),
                         std::size_t windowBytes = 64 * 1024)
        : server (serverPort), delay (delayEachWay), window (windowBytes)
    {
        listening.start ([this] { serve(); });
    }

    ~DelayProxy()   { listening.stop(); }

    uint16_t port() const   { return listening.port(); }

private:
    using Clock = std::chrono::steady_clock;

    struct Held
    {
        Clock::time_point due;
        std::string bytes;
    };

    /** One direction: what was read from `from` and waits for its time to go to `to`. */
    struct Direction
    {
        int from = -1, to = -1;
        std::deque<Held> queue;
        std::size_t queued = 0;
        bool ended = false;   // `from` closed: nothing more comes
    };

    static int connectToServer (uint16_t port)
    {
        const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = htons (port);

        if (fd >= 0 && ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0)
            return fd;

        if (fd >= 0)
            ::close (fd);
        return -1;
    }

    void serve()
    {
        while (! listening.stopRequested())
        {
            const int client = listening.acceptWithin (std::chrono::milliseconds (20));
            if (client < 0)
                continue;

            const int upstream = connectToServer (server);
            if (upstream >= 0)
            {
                relay (client, upstream);
                ::close (upstream);
            }

            ::close (client);
        }
    }

    /** Takes what `d.from` has, if the direction holds less than the window. */
    void take (Direction& d, char* buffer, std::size_t size)
    {
        if (d.ended || d.queued >= window)
            return;

        const auto n = ::recv (d.from, buffer, std::min (size, window - d.queued), MSG_DONTWAIT);

        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            d.ended = true;
        else if (n > 0)
        {
            d.queue.push_back ({ Clock::now() + delay, std::string (buffer, static_cast<std::size_t> (n)) });
            d.queued += static_cast<std::size_t> (n);
        }
    }

    /** Passes on what is due, as much as `d.to` takes now; false once it broke. */
    static bool give (Direction& d)
    {
        while (! d.queue.empty() && d.queue.front().due <= Clock::now())
        {
            auto& front = d.queue.front();
            const auto n = ::send (d.to, front.bytes.data(), front.bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);

            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;

            d.queued -= static_cast<std::size_t> (n);
            front.bytes.erase (0, static_cast<std::size_t> (n));

            if (front.bytes.empty())
                d.queue.pop_front();
            else
                return true;   // the receiver is full for now
        }

        return true;
    }

    /** Relays until a side has closed and what it sent before has been passed on. */
    void relay (int client, int upstream)
    {
        Direction toServer, toClient;
        toServer.from = toClient.to = client;
        toServer.to = toClient.from = upstream;
        char buffer[16 * 1024];

        while (! listening.stopRequested())
        {
            take (toServer, buffer, sizeof buffer);
            take (toClient, buffer, sizeof buffer);

            if (! give (toServer) || ! give (toClient))
                return;

            const auto drained = [] (const Direction& d) { return d.ended && d.queue.empty(); };
            if (drained (toServer) || drained (toClient))
            {
                // One side is gone: what the other side still has queued goes too.
                if (! toServer.queue.empty() || ! toClient.queue.empty())
                    std::this_thread::sleep_for (delay);
                give (toServer);
                give (toClient);
                return;
            }

            // Wake for new bytes, room at a receiver, or the next due time.
            auto wait = std::chrono::milliseconds (10);
            for (const auto* d : { &toServer, &toClient })
                if (! d->queue.empty())
                    wait = std::min (wait, std::chrono::duration_cast<std::chrono::milliseconds> (d->queue.front().due - Clock::now()));

            pollfd p[4] = {
                { client, static_cast<short> (toServer.queued < window && ! toServer.ended ? POLLIN : 0), 0 },
                { upstream, static_cast<short> (toClient.queued < window && ! toClient.ended ? POLLIN : 0), 0 },
                { upstream, static_cast<short> (! toServer.queue.empty() && toServer.queue.front().due <= Clock::now() ? POLLOUT : 0), 0 },
                { client, static_cast<short> (! toClient.queue.empty() && toClient.queue.front().due <= Clock::now() ? POLLOUT : 0), 0 },
            };
            ::poll (p, 4, static_cast<int> (std::max<std::chrono::milliseconds::rep> (wait.count(), 0)));
        }
    }

    const uint16_t server;
    const std::chrono::milliseconds delay;
    const std::size_t window;
    LoopbackListener listening { 4 };
};

} // namespace vx40::test
