#pragma once

// Debian's ser2net, run by a test in the foreground on loopback ports of its
// own, with a configuration file of its own: each connection an accepter on
// 127.0.0.1 (RFC 2217 or raw TCP) in front of a serial device, usually the
// simulator's pseudo-terminal. Stopped with the fixture.

#include "LoopbackServers.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vx40::test
{

class Ser2Net
{
public:
    struct Connection
    {
        bool rfc2217 = true;
        std::string device;                 // the serial device's path
        std::string settings = "115200n81"; // what ser2net sets the device to before a client asks
    };

    explicit Ser2Net (std::vector<Connection> connections) : scratch ("vx40-ser2net")
    {
        std::string yaml = "%YAML 1.1\n---\n";

        for (std::size_t i = 0; i < connections.size(); ++i)
        {
            const auto port = unusedLoopbackPort();
            ports.push_back (port);
            rfc2217.push_back (connections[i].rfc2217);

            yaml += "connection: &vx40test" + std::to_string (i) + "\n"
                    "  accepter: " + std::string (connections[i].rfc2217 ? "telnet(rfc2217),tcp," : "tcp,")
                    + "127.0.0.1," + std::to_string (port) + "\n"
                    "  connector: serialdev," + connections[i].device + "," + connections[i].settings + ",local\n";
        }

        const auto config = (scratch.path() / "ser2net.yaml").string();
        const auto pidFile = (scratch.path() / "ser2net.pid").string();
        const auto log = (scratch.path() / "ser2net.log").string();
        writeFileContents (config, yaml);

        pid = ::fork();
        if (pid == 0)
        {
            // A log that cannot be opened ends the child: a ser2net whose
            // words go nowhere would leave a failing test without its cause.
            if (::freopen (log.c_str(), "w", stdout) == nullptr || ::freopen (log.c_str(), "a", stderr) == nullptr)
                ::_exit (126);
            ::execlp ("ser2net", "ser2net", "-n", "-u", "-c", config.c_str(), "-P", pidFile.c_str(), (char*) nullptr);
            ::_exit (127);
        }

        if (pid < 0)
            throw std::runtime_error ("fork failed");

        // No "ready" from ser2net: its ports take connections once it is.
        for (const auto port : ports)
            if (! waitUntilAccepting (port))
                throw std::runtime_error ("ser2net did not start: " + fileContents (log));
    }

    ~Ser2Net()   { stop(); }

    /** Ends ser2net now (a server that goes away under a client). */
    void stop()
    {
        if (pid <= 0)
            return;

        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        pid = -1;
    }

    uint16_t port (std::size_t i) const   { return ports.at (i); }

    std::string url (std::size_t i) const
    {
        return std::string (rfc2217.at (i) ? "rfc2217://" : "socket://") + "127.0.0.1:" + std::to_string (ports.at (i));
    }

    std::wstring portName (std::size_t i) const
    {
        const auto u = url (i);
        return std::wstring (u.begin(), u.end());
    }

private:
    static bool waitUntilAccepting (uint16_t port)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = htons (port);

        for (int attempt = 0; attempt < 500; ++attempt)   // 10 s at most
        {
            const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const bool connected = ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
            ::close (fd);

            if (connected)
            {
                // ser2net frees the device a moment after this probe has gone.
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
                return true;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        return false;
    }

    TemporaryDirectory scratch;
    std::vector<uint16_t> ports;
    std::vector<bool> rfc2217;
    pid_t pid = -1;
};

} // namespace vx40::test
