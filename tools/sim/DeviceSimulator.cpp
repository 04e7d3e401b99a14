#include "DeviceSimulator.h"

#include "serial/PortDiscovery.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace vx40::sim
{

namespace fs = std::filesystem;

namespace
{

using Clock = std::chrono::steady_clock;

std::string systemError (const std::string& what)
{
    return "vx40-sim: " + what + ": " + std::strerror (errno);
}

constexpr auto stallLimit = std::chrono::seconds (5);

/** The device's files: flat in one directory. */
class DirectoryFiles final : public DeviceFiles
{
public:
    explicit DirectoryFiles (fs::path d) : directory (std::move (d)) {}

    bool exists (const std::string& name) const override
    {
        std::error_code ec;
        return fs::is_regular_file (directory / name, ec);
    }

    std::optional<std::string> read (const std::string& name) const override
    {
        std::ifstream in (directory / name, std::ios::binary);
        if (! in)
            return std::nullopt;
        return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    }

    bool write (const std::string& name, const std::string& bytes) override
    {
        std::ofstream out (directory / name, std::ios::binary | std::ios::trunc);
        out.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
        out.close();
        return static_cast<bool> (out);
    }

private:
    const fs::path directory;
};

DeviceModel::Settings modelSettings (const SimulatorOptions& options)
{
    DeviceModel::Settings settings;
    settings.identity = options;
    settings.answerDelay = std::chrono::milliseconds (options.lateAnswerMs);
    settings.dataTimeout = std::chrono::milliseconds (options.dataTimeoutMs);
    return settings;
}

} // namespace

std::string virtualPortDirectory()
{
    return serial::virtualPortDirectory();
}

//==============================================================================
struct DeviceSimulator::Impl
{
    enum class Io
    {
        ok,
        timeout,   // nothing moved before the deadline
        stopped,   // the simulator is being stopped or reconnected
        gone       // the line is closed
    };

    SimulatorOptions options;
    std::string link;
    bool linkInPortDirectory = false;   // the link is the default one, in virtualPortDirectory()
    std::string slave;

    int master = -1;
    int heldSlave = -1;   // kept open so that the master never sees a hang-up; never read
    int wakeRead = -1;
    int wakeWrite = -1;

    std::atomic<bool> stopping { false };
    std::atomic<bool> dropped { false };
    std::thread thread;

    mutable std::mutex stateMutex;   // guards log, logStream, currentFault and the model
    std::vector<std::string> log;
    std::ofstream logStream;
    Fault currentFault = Fault::none;
    DirectoryFiles files;
    DeviceModel model;

    // Whatever goes on the line goes through send(), which holds this for the
    // whole of it: the serving thread's answers and sendUnsolicited() from the
    // owner's thread take turns, never interleave. It also guards
    // outputFreeAt, and master and heldSlave against being closed meanwhile.
    std::mutex outputMutex;
    Clock::time_point outputFreeAt {}; // the sending side of the line is busy until then

    // Only touched by the serving thread (or while it is stopped).
    Clock::time_point inputFreeAt {};  // the receiving side of the line is busy until then

    explicit Impl (SimulatorOptions o)
        : options (std::move (o)), files (options.fileDirectory), model (files, modelSettings (options))
    {
        setFault (options.fault);
        linkInPortDirectory = options.linkPath.empty();

        // No folder at all (VX40_PORTS_ONLY_UNDER set but empty) must not make
        // the link "/VX40_AT_PORT", and the root the folder made private.
        if (linkInPortDirectory && virtualPortDirectory().empty())
            throw std::runtime_error ("vx40-sim: there is no virtual-port directory (give --link PATH)");

        link = linkInPortDirectory ? virtualPortDirectory() + "/VX40_AT_PORT" : options.linkPath;

        if (options.fileDirectory.empty())
            throw std::runtime_error ("vx40-sim: no file directory given");
        std::error_code ec;
        fs::create_directories (options.fileDirectory, ec);
        if (! fs::is_directory (options.fileDirectory))
            throw std::runtime_error ("vx40-sim: cannot use file directory " + options.fileDirectory);

        if (! options.logFile.empty())
        {
            logStream.open (options.logFile, std::ios::out | std::ios::app);
            if (! logStream)
                throw std::runtime_error ("vx40-sim: cannot open log file " + options.logFile);
        }

        int pipeFds[2];
        if (::pipe2 (pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error (systemError ("pipe2"));
        wakeRead = pipeFds[0];
        wakeWrite = pipeFds[1];

        try
        {
            openLine();
            placeLink();
        }
        catch (...)
        {
            closeLine();
            ::close (wakeRead);
            ::close (wakeWrite);
            throw;
        }
        startThread();
    }

    ~Impl()
    {
        stopThread();
        removeLink();
        std::lock_guard<std::mutex> lock (outputMutex);
        closeLine();
        ::close (wakeRead);
        ::close (wakeWrite);
    }

    //==========================================================================
    // The line and the link.

    void openLine()
    {
        master = ::posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0)
            throw std::runtime_error (systemError ("posix_openpt"));
        if (::grantpt (master) != 0 || ::unlockpt (master) != 0)
            throw std::runtime_error (systemError ("grantpt/unlockpt"));

        char name[128] = {};
        if (::ptsname_r (master, name, sizeof (name)) != 0)
            throw std::runtime_error (systemError ("ptsname_r"));
        slave = name;

        heldSlave = ::open (name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (heldSlave < 0)
            throw std::runtime_error (systemError ("open " + slave));

        termios settings {};
        if (::tcgetattr (heldSlave, &settings) != 0)
            throw std::runtime_error (systemError ("tcgetattr"));
        ::cfmakeraw (&settings);
        settings.c_cflag |= CLOCAL | CREAD;
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 0;
        ::cfsetispeed (&settings, B115200);
        ::cfsetospeed (&settings, B115200);
        if (::tcsetattr (heldSlave, TCSANOW, &settings) != 0)
            throw std::runtime_error (systemError ("tcsetattr"));

        const int flags = ::fcntl (master, F_GETFL);
        if (flags < 0 || ::fcntl (master, F_SETFL, flags | O_NONBLOCK) != 0)
            throw std::runtime_error (systemError ("fcntl"));
        dropped = false;
    }

    void closeLine()
    {
        if (master >= 0)
            ::close (master);
        if (heldSlave >= 0)
            ::close (heldSlave);
        master = heldSlave = -1;
    }

    /** Makes the virtual-port directory with mode 0700, or checks the one
        that is there: a real directory of ours, tightened to 0700. The
        configurator lists nothing from it otherwise, and it may be in /tmp,
        where another user could have made it first to plant links of their
        own: such a directory is refused, never used. */
    static void preparePortDirectory (const fs::path& dir)
    {
        std::error_code ec;
        if (dir.has_parent_path())
            fs::create_directories (dir.parent_path(), ec);
        if (::mkdir (dir.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error (systemError ("cannot make the port directory " + dir.string()));

        const std::string refused = "vx40-sim: refusing the port directory " + dir.string();
        const std::string instead = " (give --link PATH, or set XDG_RUNTIME_DIR)";
        struct stat info {};
        if (::lstat (dir.c_str(), &info) != 0)
            throw std::runtime_error (systemError ("port directory " + dir.string()));
        if (S_ISLNK (info.st_mode))
            throw std::runtime_error (refused + ": it is a symlink" + instead);
        if (! S_ISDIR (info.st_mode))
            throw std::runtime_error (refused + ": it is not a directory" + instead);
        if (info.st_uid != ::geteuid())
            throw std::runtime_error (refused + ": it belongs to another user (uid " + std::to_string (info.st_uid)
                                      + "), who could put ports of their own in it" + instead);
        if ((info.st_mode & 07777) != 0700 && ::chmod (dir.c_str(), 0700) != 0)
            throw std::runtime_error (systemError ("cannot make the port directory " + dir.string() + " private"));
    }

    /** Points the link at the current pseudo-terminal, replacing an older link
        in one step (never a moment without one once it exists). */
    void placeLink()
    {
        const fs::path linkFile (link);
        const fs::path dir = linkFile.has_parent_path() ? linkFile.parent_path() : fs::path (".");
        if (linkInPortDirectory)
            preparePortDirectory (dir);
        else
        {
            std::error_code ec;
            fs::create_directories (dir, ec);
        }

        struct stat info {};
        if (::lstat (link.c_str(), &info) == 0 && ! S_ISLNK (info.st_mode))
            throw std::runtime_error ("vx40-sim: " + link + " exists and is not a symlink");

        static std::atomic<int> counter { 0 };
        const fs::path temporary = dir / (".vx40-sim-link." + std::to_string (::getpid()) + "."
                                          + std::to_string (counter++));
        ::unlink (temporary.c_str());
        if (::symlink (slave.c_str(), temporary.c_str()) != 0)
            throw std::runtime_error (systemError ("symlink " + temporary.string()));
        if (::rename (temporary.c_str(), link.c_str()) != 0)
        {
            const auto message = systemError ("rename to " + link);
            ::unlink (temporary.c_str());
            throw std::runtime_error (message);
        }
    }

    /** Removes the link, unless something else has taken its place. */
    void removeLink()
    {
        char target[256] = {};
        const auto length = ::readlink (link.c_str(), target, sizeof (target) - 1);
        if (length > 0 && std::string (target, static_cast<size_t> (length)) == slave)
            ::unlink (link.c_str());
    }

    void startThread()
    {
        stopping = false;
        thread = std::thread ([this] {
            try
            {
                serve();
            }
            catch (const std::exception& e)
            {
                std::cerr << "vx40-sim: serving stopped: " << e.what() << std::endl;
            }
        });
    }

    void stopThread()
    {
        if (! thread.joinable())
            return;
        stopping = true;
        const char byte = 1;
        [[maybe_unused]] auto written = ::write (wakeWrite, &byte, 1);
        thread.join();
        char drain[64];
        while (::read (wakeRead, drain, sizeof (drain)) > 0)
        {
        }
    }

    void reconnect()
    {
        stopThread();
        {
            std::lock_guard<std::mutex> lock (stateMutex);
            model.powerCycle();
        }
        {
            // A sendUnsolicited() under way sees `stopping` and lets go first.
            std::lock_guard<std::mutex> lock (outputMutex);
            closeLine();
            openLine();
        }
        placeLink();
        startThread();
    }

    /** The cable is pulled: both of our ends of the line are closed.
        Needs outputMutex. */
    void dropLineLocked()
    {
        dropped = true;   // first, so that whoever sees the hang-up also sees this
        closeLine();
    }

    void dropLine()
    {
        std::lock_guard<std::mutex> lock (outputMutex);
        dropLineLocked();
    }

    void setFault (Fault fault)
    {
        std::lock_guard<std::mutex> lock (stateMutex);
        currentFault = fault;
        model.setFaults (faultSettings (fault));
    }

    //==========================================================================
    // Waiting and pacing. Every wait is a poll that the wake pipe ends.

    size_t chunkSize() const
    {
        // About 1.5 % of a second of line time per step, so the pace is smooth.
        return options.bytesPerSecond == 0 ? size_t (65536)
                                           : std::max<size_t> (1, options.bytesPerSecond / 64);
    }

    Clock::duration lineTime (size_t bytes) const
    {
        return std::chrono::duration_cast<Clock::duration> (
            std::chrono::nanoseconds (uint64_t (bytes) * 1000000000ull / options.bytesPerSecond));
    }

    /** When one side of the line is free again after `bytes` more bytes. A
        wake-up that comes a little late is made up by the next step, so the
        rate holds on average; after a pause the line starts from now. */
    Clock::time_point lineFreeAfter (Clock::time_point freeAt, size_t bytes) const
    {
        const auto now = Clock::now();
        if (freeAt < now - std::chrono::milliseconds (20))
            freeAt = now;
        return freeAt + lineTime (bytes);
    }

    /** Polls `fd` for `events` (fd < 0: only sleeps) until the deadline. */
    Io waitFor (int fd, short events, std::optional<Clock::time_point> deadline)
    {
        for (;;)
        {
            if (stopping)
                return Io::stopped;

            pollfd fds[2] = { { wakeRead, POLLIN, 0 }, { fd, events, 0 } };
            const nfds_t count = fd >= 0 ? 2 : 1;

            timespec timeout {};
            timespec* timeoutPointer = nullptr;
            if (deadline)
            {
                const auto left = *deadline - Clock::now();
                if (left <= Clock::duration::zero())
                    return Io::timeout;
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds> (left).count();
                timeout.tv_sec = static_cast<time_t> (ns / 1000000000);
                timeout.tv_nsec = static_cast<long> (ns % 1000000000);
                timeoutPointer = &timeout;
            }

            const int result = ::ppoll (fds, count, timeoutPointer, nullptr);
            if (result < 0)
            {
                if (errno == EINTR)
                    continue;
                return Io::gone;
            }
            if (stopping || (fds[0].revents & POLLIN) != 0)
                return Io::stopped;
            if (count == 2 && fds[1].revents != 0)
                return (fds[1].revents & (events | POLLHUP | POLLERR)) != 0 ? Io::ok : Io::gone;
        }
    }

    /** Sleeps until `when`; false when stopped meanwhile. */
    bool sleepUntil (Clock::time_point when)
    {
        if (Clock::now() >= when)
            return ! stopping;
        return waitFor (-1, 0, when) == Io::timeout;
    }

    /** Takes the next bytes off the line into `bytes`, at the line rate. */
    Io receive (std::optional<Clock::time_point> deadline, std::string& bytes)
    {
        if (master < 0)
            return Io::gone;
        const auto waited = waitFor (master, POLLIN, deadline);
        if (waited != Io::ok)
            return waited;

        if (options.bytesPerSecond != 0 && ! sleepUntil (inputFreeAt))
            return Io::stopped;

        char buffer[65536];
        const auto count = ::read (master, buffer, std::min (sizeof (buffer), chunkSize()));
        if (count > 0)
        {
            bytes.append (buffer, static_cast<size_t> (count));
            if (options.bytesPerSecond != 0)
                inputFreeAt = lineFreeAfter (inputFreeAt, static_cast<size_t> (count));
            return Io::ok;
        }
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            return Io::ok;
        return Io::gone;
    }

    /** Sends bytes at the line rate, all of them before anything else goes
        out. With `dropAfter` set, the line is closed once that many bytes have
        gone out. Any thread. */
    Io send (const std::string& bytes, size_t dropAfter = std::string::npos)
    {
        std::lock_guard<std::mutex> lock (outputMutex);
        size_t sent = 0;
        auto lastProgress = Clock::now();
        while (sent < bytes.size() || sent == dropAfter)
        {
            if (master < 0)
                return Io::gone;
            if (sent >= dropAfter)
            {
                dropLineLocked();
                return Io::gone;
            }
            if (options.bytesPerSecond != 0 && ! sleepUntil (outputFreeAt))
                return Io::stopped;

            const size_t step = std::min ({ chunkSize(), bytes.size() - sent, dropAfter - sent });
            const auto count = ::write (master, bytes.data() + sent, step);
            if (count > 0)
            {
                sent += static_cast<size_t> (count);
                lastProgress = Clock::now();
                if (options.bytesPerSecond != 0)
                    outputFreeAt = lineFreeAfter (outputFreeAt, static_cast<size_t> (count));
                continue;
            }
            if (count < 0 && errno != EAGAIN && errno != EINTR)
                return Io::gone;

            // Nobody reads the port and its buffer is full. A real line would
            // lose the bytes; after a while this answer is given up.
            const auto waited = waitFor (master, POLLOUT, lastProgress + stallLimit);
            if (waited == Io::timeout)
                return Io::timeout;
            if (waited != Io::ok)
                return waited;
        }
        return Io::ok;
    }

    //==========================================================================
    // The device: the model takes what came off the line, its steps go on it.

    void record (const std::string& line)
    {
        std::lock_guard<std::mutex> lock (stateMutex);
        log.push_back (line);
        if (logStream.is_open())
            logStream << line << std::endl;
    }

    /** Does the steps of one thing the device does, in order. Io::timeout: an
        answer nobody took off the line was given up, and the rest with it. */
    Io run (const DeviceSteps& steps)
    {
        for (size_t i = 0; i < steps.size(); ++i)
        {
            const auto& step = steps[i];
            switch (step.kind)
            {
                case DeviceStep::Kind::echo:
                    // An echo nobody reads is lost; the line is answered all the same.
                    if (const auto result = send (step.bytes); result == Io::stopped || result == Io::gone)
                        return result;
                    break;

                case DeviceStep::Kind::command:
                    record (step.bytes);
                    break;

                case DeviceStep::Kind::send:
                {
                    // The line goes in the same breath as the answer's last byte:
                    // nothing else gets on it in between.
                    const bool dropAfter = i + 1 < steps.size() && steps[i + 1].kind == DeviceStep::Kind::dropLine;
                    if (const auto result = send (step.bytes, dropAfter ? step.bytes.size() : std::string::npos);
                        result != Io::ok)
                        return result;
                    break;
                }

                case DeviceStep::Kind::pause:
                    // The line is idle then: sendUnsolicited() gets through.
                    if (! sleepUntil (Clock::now() + step.pause))
                        return Io::stopped;
                    break;

                case DeviceStep::Kind::dropLine:
                    dropLine();
                    return Io::gone;
            }
        }
        return Io::ok;
    }

    void serve()
    {
        std::string bytes;
        for (;;)
        {
            DeviceSteps steps;
            std::optional<Clock::time_point> deadline;
            {
                std::lock_guard<std::mutex> lock (stateMutex);
                steps = model.next (Clock::now());
                deadline = model.deadline();
            }

            if (! steps.empty())
            {
                const auto result = run (steps);
                if (result == Io::stopped || result == Io::gone)
                    return;
                if (result == Io::timeout)
                {
                    std::lock_guard<std::mutex> lock (stateMutex);
                    model.answerLost();
                }
                continue;
            }

            bytes.clear();
            const auto received = receive (deadline, bytes);
            if (received == Io::timeout)
                continue;   // the model sees its deadline has passed
            if (received != Io::ok)
                return;

            std::lock_guard<std::mutex> lock (stateMutex);
            model.receive (bytes, Clock::now());
        }
    }
};

//==============================================================================
DeviceSimulator::DeviceSimulator (SimulatorOptions options)
    : impl (std::make_unique<Impl> (std::move (options)))
{
}

DeviceSimulator::~DeviceSimulator() = default;

std::string DeviceSimulator::linkPath() const { return impl->link; }

std::string DeviceSimulator::slavePath() const
{
    // Changes only in reconnect(), which the owner calls.
    return impl->slave;
}

std::vector<std::string> DeviceSimulator::commandLog() const
{
    std::lock_guard<std::mutex> lock (impl->stateMutex);
    return impl->log;
}

void DeviceSimulator::clearLog()
{
    std::lock_guard<std::mutex> lock (impl->stateMutex);
    impl->log.clear();
}

int DeviceSimulator::openFileCount() const
{
    std::lock_guard<std::mutex> lock (impl->stateMutex);
    return impl->model.openFileCount();
}

void DeviceSimulator::setFault (Fault fault) { impl->setFault (fault); }

Fault DeviceSimulator::fault() const
{
    std::lock_guard<std::mutex> lock (impl->stateMutex);
    return impl->currentFault;
}

bool DeviceSimulator::lineDropped() const { return impl->dropped.load(); }

void DeviceSimulator::setAnswerDelayMs (uint32_t milliseconds)
{
    std::lock_guard<std::mutex> lock (impl->stateMutex);
    impl->model.setAnswerDelay (std::chrono::milliseconds (milliseconds));
}

uint32_t DeviceSimulator::answerDelayMs() const
{
    std::lock_guard<std::mutex> lock (impl->stateMutex);
    return static_cast<uint32_t> (impl->model.answerDelay().count());
}

void DeviceSimulator::setStrayLine (std::string bytes)
{
    std::lock_guard<std::mutex> lock (impl->stateMutex);
    impl->model.setStrayLine (std::move (bytes));
}

void DeviceSimulator::sendUnsolicited (const std::string& bytes) { impl->send (bytes); }

void DeviceSimulator::reconnect() { impl->reconnect(); }

} // namespace vx40::sim
