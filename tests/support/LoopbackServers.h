#pragma once

// Servers on the loopback interface for the network port's tests: one that
// takes connections and never says a word, one whose backlog is full so that
// a further connect waits, and one that plays a script to the first client.
// They listen on 127.0.0.1 only, on a port the system picks.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vx40::test
{

/** A TCP socket listening on 127.0.0.1 at a port of the system's choice. */
inline int listenOnLoopback (int backlog, uint16_t& port)
{
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    socklen_t length = sizeof (address);
    if (fd < 0 || ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (fd, backlog) != 0 || ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        throw std::runtime_error ("cannot listen on loopback");

    port = ntohs (address.sin_port);
    return fd;
}

/** A listener on 127.0.0.1 and the thread that serves it, for the servers
    below and those of the other test helpers: the thread starts once the
    server is ready, and its owner's destructor stops and joins it first,
    before anything it uses goes; the listener is closed last. */
class LoopbackListener
{
public:
    explicit LoopbackListener (int backlog)   { fd = listenOnLoopback (backlog, portNumber); }

    ~LoopbackListener()
    {
        stop();
        ::close (fd);
    }

    void start (std::function<void()> serve)   { worker = std::thread (std::move (serve)); }

    void stop()
    {
        stopping = true;
        if (worker.joinable())
            worker.join();
    }

    bool stopRequested() const   { return stopping; }
    uint16_t port() const        { return portNumber; }

    /** The next client that connects within `wait`, or -1. */
    int acceptWithin (std::chrono::milliseconds wait)
    {
        pollfd p { fd, POLLIN, 0 };
        if (::poll (&p, 1, static_cast<int> (wait.count())) <= 0)
            return -1;

        return ::accept4 (fd, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int fd = -1;
    uint16_t portNumber = 0;
    std::atomic<bool> stopping { false };
    std::thread worker;

    LoopbackListener (const LoopbackListener&) = delete;
    LoopbackListener& operator= (const LoopbackListener&) = delete;
};

/** A loopback port nothing listens on (taken, then given back at once). */
inline uint16_t unusedLoopbackPort()
{
    uint16_t port = 0;
    ::close (listenOnLoopback (1, port));
    return port;
}

/** Takes connections (the kernel completes them) and never sends anything. */
class SilentServer
{
public:
    SilentServer()   { fd = listenOnLoopback (16, portNumber); }
    ~SilentServer()  { ::close (fd); }

    uint16_t port() const   { return portNumber; }

private:
    int fd = -1;
    uint16_t portNumber = 0;
};

/** A listener that accepts nothing and whose backlog is full: a further
    connect gets no answer to its SYN and waits until it gives up. */
class FullBacklogServer
{
public:
    FullBacklogServer()
    {
        fd = listenOnLoopback (0, portNumber);

        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = htons (portNumber);

        // Fill the queue: connect until one is not completed within a moment.
        for (int i = 0; i < 16; ++i)
        {
            const int client = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            clients.push_back (client);
            ::connect (client, reinterpret_cast<sockaddr*> (&address), sizeof (address));

            pollfd p { client, POLLOUT, 0 };
            if (::poll (&p, 1, 300) == 0)
                return;
        }

        throw std::runtime_error ("the listener's backlog did not fill");
    }

    ~FullBacklogServer()
    {
        for (const int client : clients)
            ::close (client);
        ::close (fd);
    }

    uint16_t port() const   { return portNumber; }

private:
    int fd = -1;
    uint16_t portNumber = 0;
    std::vector<int> clients;
};

/** Accepts one client and plays `script` to it: given all the client has sent
    so far, the bytes to send now, or a close. Keeps what it received. Gives
    up on its own after `limit`. */
class ScriptedServer
{
public:
    struct Step
    {
        std::string send;
        bool close = false;
    };

    using Script = std::function<Step (const std::string& receivedSoFar)>;

    explicit ScriptedServer (Script script, std::chrono::milliseconds limit = std::chrono::seconds (20))
        : play (std::move (script))
    {
        listening.start ([this, limit] { serve (limit); });
    }

    ~ScriptedServer()   { listening.stop(); }

    uint16_t port() const   { return listening.port(); }

    std::string received() const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return bytes;
    }

private:
    void serve (std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        int client = -1;

        while (client < 0 && ! listening.stopRequested() && std::chrono::steady_clock::now() < end)
            client = listening.acceptWithin (std::chrono::milliseconds (20));

        std::string seen;
        bool closeNow = false;

        while (client >= 0 && ! listening.stopRequested() && std::chrono::steady_clock::now() < end)
        {
            const auto step = play (seen);

            for (std::size_t done = 0; done < step.send.size();)
            {
                const auto n = ::send (client, step.send.data() + done, step.send.size() - done, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                done += static_cast<std::size_t> (n);
            }

            if (step.close || closeNow)
                break;

            pollfd p { client, POLLIN, 0 };
            if (::poll (&p, 1, 20) > 0)
            {
                char buffer[4096];
                const auto n = ::recv (client, buffer, sizeof (buffer), 0);
                if (n <= 0)
                    closeNow = true;   // the client went: one more step, then done
                else
                {
                    seen.append (buffer, static_cast<std::size_t> (n));
                    std::lock_guard<std::mutex> lock (mutex);
                    bytes = seen;
                }
            }
        }

        if (client >= 0)
            ::close (client);
    }

    Script play;
    mutable std::mutex mutex;
    std::string bytes;
    LoopbackListener listening { 4 };
};

} // namespace vx40::test
