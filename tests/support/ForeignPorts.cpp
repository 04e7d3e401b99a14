// vx40-foreign-ports: stand-ins for units that the tests did not make.
//
// A technician's machine has VX40s attached while the tests run: USB units
// (whose ports say "AT PORT"), pseudo-terminals that someone linked under
// /dev, links in the user's virtual-port folder. This program makes three
// such "AT PORT" pseudo-terminals -- two linked under /dev (only root can;
// without root it says it skipped them) and one in the user's virtual-port
// folder (where the simulator links when no test switch is set) -- and
// records every byte that anything writes to them. CI runs the test suite
// beside it and fails when a stand-in received a byte: the tests must touch
// only what they made.
//
//   vx40-foreign-ports --record FILE [--seconds N]
//
// Prints one "linked LINK -> PTY" line per stand-in, then "ready". Runs until
// SIGTERM or SIGINT (at most N seconds, default 3600), then takes its links
// away and prints what each stand-in received. Exit status: 0 when nothing
// came, 1 when any byte came (FILE holds them, escaped, one line per read),
// 2 when it could not set up.
//
// It does not link the tests' support on purpose: that would keep it to a
// port folder of its own (OwnPortFolder.h), and its job is the user's folder.

#include <serial/PortDiscovery.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace vx40::test
{

namespace
{
    volatile std::sig_atomic_t stopRequested = 0;

    void requestStop (int)   { stopRequested = 1; }

    struct StandIn
    {
        std::string link;
        std::string pty;
        int master = -1;
        int slave = -1;   // held, so that the master never reads a hang-up between openers
        unsigned long long received = 0;
    };

    /** Bytes as one line of text: printable ASCII as it is, the rest as \xNN. */
    std::string escaped (const char* bytes, std::size_t count)
    {
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
        {
            const auto c = static_cast<unsigned char> (bytes[i]);
            if (c >= 0x20 && c < 0x7f && c != '\\')
            {
                text += static_cast<char> (c);
            }
            else
            {
                char hex[8];
                std::snprintf (hex, sizeof hex, "\\x%02x", c);
                text += hex;
            }
        }
        return text;
    }

    bool makeStandIn (StandIn& standIn)
    {
        char name[128] = {};
        if (::openpty (&standIn.master, &standIn.slave, name, nullptr, nullptr) != 0)
            return false;

        // Raw, as a unit's USB port is: nothing echoed back, nothing changed.
        termios settings {};
        if (::tcgetattr (standIn.slave, &settings) == 0)
        {
            ::cfmakeraw (&settings);
            ::tcsetattr (standIn.slave, TCSANOW, &settings);
        }

        ::fcntl (standIn.master, F_SETFD, FD_CLOEXEC);
        ::fcntl (standIn.slave, F_SETFD, FD_CLOEXEC);
        standIn.pty = name;
        return true;
    }

    bool linkStandIn (StandIn& standIn, const std::string& link)
    {
        ::unlink (link.c_str());   // one of ours left from a run that was killed
        if (::symlink (standIn.pty.c_str(), link.c_str()) != 0)
        {
            std::fprintf (stderr, "vx40-foreign-ports: cannot link %s: %s\n", link.c_str(), std::strerror (errno));
            return false;
        }

        standIn.link = link;
        std::printf ("linked %s -> %s\n", link.c_str(), standIn.pty.c_str());
        return true;
    }

    /** The user's own virtual-port folder, as the program finds it without the
        tests' switch; made private (as the simulator makes it) when missing. */
    std::string userPortFolder()
    {
        ::unsetenv (vx40::serial::portsOnlyUnderVariable);
        const auto folder = vx40::serial::virtualPortDirectory();

        if (::mkdir (folder.c_str(), 0700) != 0 && errno != EEXIST)
            return {};

        return folder;
    }
}

int runForeignPorts (int argc, char** argv)
{
    std::string recordPath;
    long seconds = 3600;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--record" && i + 1 < argc)
            recordPath = argv[++i];
        else if (argument == "--seconds" && i + 1 < argc)
            seconds = std::strtol (argv[++i], nullptr, 10);
        else
        {
            std::fprintf (stderr, "usage: vx40-foreign-ports --record FILE [--seconds N]\n");
            return 2;
        }
    }

    if (recordPath.empty() || seconds <= 0)
    {
        std::fprintf (stderr, "usage: vx40-foreign-ports --record FILE [--seconds N]\n");
        return 2;
    }

    std::FILE* record = std::fopen (recordPath.c_str(), "w");
    if (record == nullptr)
    {
        std::fprintf (stderr, "vx40-foreign-ports: cannot write %s: %s\n", recordPath.c_str(), std::strerror (errno));
        return 2;
    }

    std::signal (SIGTERM, requestStop);
    std::signal (SIGINT, requestStop);

    std::vector<std::string> links;
    if (::geteuid() == 0)
    {
        links.push_back ("/dev/ttyFOREIGN_A_AT_PORT");
        links.push_back ("/dev/ttyFOREIGN_B_AT_PORT");
    }
    else
    {
        std::printf ("skipped the two stand-ins in /dev: linking there needs root\n");
    }

    const auto folder = userPortFolder();
    if (folder.empty())
    {
        std::fprintf (stderr, "vx40-foreign-ports: no virtual-port folder of the user's to link into\n");
        return 2;
    }
    links.push_back (folder + "/FOREIGN_AT_PORT");

    std::vector<StandIn> standIns (links.size());
    bool allLinked = true;
    for (std::size_t i = 0; i < links.size(); ++i)
        allLinked = allLinked && makeStandIn (standIns[i]) && linkStandIn (standIns[i], links[i]);

    if (allLinked)
    {
        std::printf ("ready\n");
        std::fflush (stdout);

        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
        std::vector<pollfd> watched;
        for (const auto& standIn : standIns)
            watched.push_back ({ standIn.master, POLLIN, 0 });

        char buffer[4096];
        while (stopRequested == 0 && std::chrono::steady_clock::now() < end)
        {
            if (::poll (watched.data(), watched.size(), 200) <= 0)
                continue;   // EINTR on a signal: the loop's test sees it

            for (std::size_t i = 0; i < standIns.size(); ++i)
            {
                if ((watched[i].revents & POLLIN) == 0)
                    continue;

                const auto n = ::read (standIns[i].master, buffer, sizeof buffer);
                if (n <= 0)
                    continue;

                standIns[i].received += static_cast<unsigned long long> (n);
                std::fprintf (record, "%s: %s\n", standIns[i].link.c_str(),
                              escaped (buffer, static_cast<std::size_t> (n)).c_str());
                std::fflush (record);
            }
        }
    }

    unsigned long long total = 0;
    for (const auto& standIn : standIns)
    {
        if (! standIn.link.empty())
        {
            ::unlink (standIn.link.c_str());
            std::printf ("%s received %llu bytes\n", standIn.link.c_str(), standIn.received);
        }
        total += standIn.received;
        ::close (standIn.master);
        ::close (standIn.slave);
    }
    std::fclose (record);

    if (! allLinked)
        return 2;

    std::printf ("the foreign stand-ins received %llu bytes in all\n", total);
    return total == 0 ? 0 : 1;
}

} // namespace vx40::test

int main (int argc, char** argv)
{
    return vx40::test::runForeignPorts (argc, argv);
}
