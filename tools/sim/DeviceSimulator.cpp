#include "DeviceSimulator.h"

#include "serial/PortDiscovery.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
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

struct FaultEntry
{
    Fault fault;
    const char* name;
};

constexpr FaultEntry faultTable[] = {
    { Fault::none, "none" },
    { Fault::silent, "silent" },
    { Fault::openError, "openError" },
    { Fault::readError, "readError" },
    { Fault::writeError, "writeError" },
    { Fault::handleZero, "handleZero" },
    { Fault::hugeHandle, "hugeHandle" },
    { Fault::hugeCount, "hugeCount" },
    { Fault::shortData, "shortData" },
    { Fault::noConnectOnWrite, "noConnectOnWrite" },
    { Fault::errorAfterData, "errorAfterData" },
    { Fault::lateAnswers, "lateAnswers" },
    { Fault::noiseLines, "noiseLines" },
    { Fault::dropMidTransfer, "dropMidTransfer" },
    { Fault::lateOpenResult, "lateOpenResult" },
    { Fault::lateConnect, "lateConnect" },
    { Fault::strayLine, "strayLine" },
    { Fault::storesOtherBytes, "storesOtherBytes" },
    { Fault::noFinalOk, "noFinalOk" },
    { Fault::errorAfterReadData, "errorAfterReadData" },
    { Fault::echo, "echo" },
    { Fault::connectWithoutCount, "connectWithoutCount" },
    { Fault::identityError, "identityError" },
};

std::string foldName (const std::string& name)
{
    std::string folded;
    for (char c : name)
        if (c != '-' && c != '_')
            folded += static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    return folded;
}

std::string systemError (const std::string& what)
{
    return "vx40-sim: " + what + ": " + std::strerror (errno);
}

const std::string okAnswer = "\r\nOK\r\n";
const std::string errorAnswer = "\r\nERROR\r\n";
const std::string noise = "\r\nRING\r\n\r\n+CREG: 1\r\n";

constexpr size_t maxCommandLine = 4096;
constexpr uint64_t maxWriteSize = 64ull * 1024 * 1024;
constexpr auto stallLimit = std::chrono::seconds (5);

/** A decimal number of digits only (no sign, no blanks), at most `limit`. */
std::optional<uint64_t> parseNumber (const std::string& text, uint64_t limit)
{
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t> (c - '0');
    }
    if (value > limit)
        return std::nullopt;
    return value;
}

/** Device files live flat in one directory: nothing that could leave it. */
bool isPlainFileName (const std::string& name)
{
    return ! name.empty() && name != "." && name.find ('/') == std::string::npos
           && name.find ('\\') == std::string::npos && name.find ("..") == std::string::npos
           && name.find ('\0') == std::string::npos;
}

} // namespace

const std::vector<Fault>& allFaults()
{
    static const std::vector<Fault> faults = [] {
        std::vector<Fault> list;
        for (const auto& entry : faultTable)
            list.push_back (entry.fault);
        return list;
    }();
    return faults;
}

const char* faultName (Fault fault)
{
    for (const auto& entry : faultTable)
        if (entry.fault == fault)
            return entry.name;
    return "unknown";
}

std::optional<Fault> faultFromName (const std::string& name)
{
    const auto folded = foldName (name);
    for (const auto& entry : faultTable)
        if (foldName (entry.name) == folded)
            return entry.fault;
    return std::nullopt;
}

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

    struct OpenFile
    {
        std::string name;
        bool forWriting = false;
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
    std::atomic<Fault> currentFault { Fault::none };
    std::atomic<uint32_t> answerDelayMs { 0 };
    std::thread thread;

    mutable std::mutex stateMutex;   // guards log, logStream, files, nextHandle, strayText
    std::vector<std::string> log;
    std::ofstream logStream;
    std::map<int, OpenFile> files;
    int nextHandle = 1;
    std::string strayText = okAnswer;

    // Whatever goes on the line goes through send(), which holds this for the
    // whole of it: the serving thread's answers and sendUnsolicited() from the
    // owner's thread take turns, never interleave. It also guards
    // outputFreeAt, and master and heldSlave against being closed meanwhile.
    std::mutex outputMutex;
    Clock::time_point outputFreeAt {}; // the sending side of the line is busy until then

    // Only touched by the serving thread (or while it is stopped).
    std::string pending;               // received bytes not yet used
    Clock::time_point inputFreeAt {};  // the receiving side of the line is busy until then
    bool strayLineDue = false;         // the next answer is the first to a command line

    explicit Impl (SimulatorOptions o) : options (std::move (o))
    {
        currentFault = options.fault;
        answerDelayMs = options.lateAnswerMs;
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
            files.clear();
            nextHandle = 1;
        }
        pending.clear();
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

    /** Takes the next bytes off the line into `pending`, at the line rate. */
    Io receive (std::optional<Clock::time_point> deadline)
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
            pending.append (buffer, static_cast<size_t> (count));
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

    /** Waits out the answer delay of the late faults; false when stopped meanwhile.
        The line is idle then: sendUnsolicited() gets through. */
    bool answerDelay()
    {
        return sleepUntil (Clock::now() + std::chrono::milliseconds (answerDelayMs.load()));
    }

    /** One answer, with the late, noise and stray-line faults applied. The
        stray line goes only before the first answer to a command line: never
        before the result that follows a write's data, since a device taking
        data does not put lines in between. */
    Io answer (std::string text, size_t dropAfter = std::string::npos)
    {
        const auto fault = currentFault.load();
        const bool firstToCommandLine = std::exchange (strayLineDue, false);
        if (fault == Fault::lateAnswers && ! answerDelay())
            return Io::stopped;

        std::string before;
        if (fault == Fault::noiseLines)
            before = noise;
        else if (fault == Fault::strayLine && firstToCommandLine)
        {
            std::lock_guard<std::mutex> lock (stateMutex);
            before = strayText;
        }
        text.insert (0, before);
        if (dropAfter != std::string::npos)
            dropAfter += before.size();
        return send (text, dropAfter);
    }

    //==========================================================================
    // Commands.

    void record (const std::string& line)
    {
        std::lock_guard<std::mutex> lock (stateMutex);
        log.push_back (line);
        if (logStream.is_open())
            logStream << line << std::endl;
    }

    void serve()
    {
        for (;;)
        {
            const auto newline = pending.find ('\n');
            if (newline == std::string::npos && pending.size() < maxCommandLine)
            {
                if (receive (std::nullopt) != Io::ok)
                    return;
                continue;
            }

            // The line as it came, line end and all; overlong: taken as one (bad) command.
            const size_t length = newline == std::string::npos ? maxCommandLine : newline + 1;
            std::string line = pending.substr (0, length);
            pending.erase (0, length);

            // A modem echoes what it takes in command mode as it comes: every
            // line, before anything it answers. Write data is not echoed.
            if (currentFault.load() == Fault::echo)
            {
                if (const auto result = send (line); result == Io::stopped || result == Io::gone)
                    return;
            }

            while (! line.empty() && (line.back() == '\r' || line.back() == '\n'))
                line.pop_back();
            if (line.empty())
                continue;

            record (line);
            strayLineDue = true;
            const auto result = execute (line);
            if (result == Io::stopped || result == Io::gone)
                return;
        }
    }

    Io execute (const std::string& line)
    {
        if (currentFault.load() == Fault::silent)
            return Io::ok;

        auto argumentsOf = [&line] (const char* prefix) -> std::optional<std::string> {
            const size_t length = std::strlen (prefix);
            if (line.compare (0, length, prefix) == 0)
                return line.substr (length);
            return std::nullopt;
        };

        if (line == "AT")
            return answer (okAnswer);
        if (auto arguments = argumentsOf ("AT+FSOPEN="))
            return openCommand (*arguments);
        if (auto arguments = argumentsOf ("AT+FSREAD="))
            return readCommand (*arguments);
        if (auto arguments = argumentsOf ("AT+FSWRITE="))
            return writeCommand (*arguments);
        if (auto arguments = argumentsOf ("AT+FSCLOSE="))
            return closeCommand (*arguments);
        if (const auto* value = identityValue (line))
            return identityCommand (line, *value);
        return answer (errorAnswer);
    }

    /** The configured answer to an identification command, or null for any other line. */
    const std::string* identityValue (const std::string& line) const
    {
        if (line == "AT+GMI") return &options.maker;
        if (line == "AT+GMM") return &options.model;
        if (line == "AT+GMR") return &options.firmware;
        if (line == "AT+GSN") return &options.serialNumber;
        return nullptr;
    }

    Io identityCommand (const std::string& line, const std::string& value)
    {
        if (value.empty() || currentFault.load() == Fault::identityError)
            return answer (errorAnswer);

        const auto named = options.identityNamed ? line.substr (2) + ": " : std::string();
        return answer ("\r\n" + named + value + "\r\n" + okAnswer);
    }

    std::optional<OpenFile> openFileFor (const std::string& handleText)
    {
        const auto handle = parseNumber (handleText, INT_MAX);
        if (! handle)
            return std::nullopt;
        std::lock_guard<std::mutex> lock (stateMutex);
        const auto found = files.find (static_cast<int> (*handle));
        if (found == files.end())
            return std::nullopt;
        return found->second;
    }

    fs::path pathOf (const std::string& name) const { return fs::path (options.fileDirectory) / name; }

    Io openCommand (const std::string& arguments)
    {
        const auto comma = arguments.rfind (',');
        if (comma == std::string::npos)
            return answer (errorAnswer);
        const std::string name = arguments.substr (0, comma);
        const auto mode = parseNumber (arguments.substr (comma + 1), 2);
        if (! mode || *mode == 0 || ! isPlainFileName (name))
            return answer (errorAnswer);

        const auto fault = currentFault.load();
        if (fault == Fault::openError)
            return answer (errorAnswer);
        if (fault == Fault::handleZero)   // nothing is opened
            return answer ("\r\n+FSOPEN: 0\r\n" + okAnswer);
        if (fault == Fault::hugeHandle)
            return answer ("\r\n+FSOPEN: 2147483648\r\n" + okAnswer);

        const bool forWriting = *mode == 1;
        const auto path = pathOf (name);
        if (forWriting)
        {
            std::ofstream created (path, std::ios::binary | std::ios::trunc);
            if (! created)
                return answer (errorAnswer);
        }
        else
        {
            std::error_code ec;
            if (! fs::is_regular_file (path, ec))
                return answer (errorAnswer);
        }

        int handle = 0;
        {
            std::lock_guard<std::mutex> lock (stateMutex);
            handle = nextHandle;
            nextHandle = nextHandle == INT_MAX ? 1 : nextHandle + 1;
            files[handle] = OpenFile { name, forWriting };
        }
        const std::string handleLine = "\r\n+FSOPEN: " + std::to_string (handle) + "\r\n";
        if (fault == Fault::lateOpenResult)
        {
            // The handle is known at once, but the device confirms the open
            // only after a while: a reader must wait for the OK, not just the handle.
            if (const auto result = answer (handleLine); result != Io::ok)
                return result;
            if (! answerDelay())
                return Io::stopped;
            return answer (okAnswer);
        }
        return answer (handleLine + okAnswer);
    }

    Io readCommand (const std::string& arguments)
    {
        const auto fault = currentFault.load();
        if (fault == Fault::readError)
            return answer (errorAnswer);

        const auto file = openFileFor (arguments);
        if (! file || file->forWriting)
            return answer (errorAnswer);

        std::ifstream in (pathOf (file->name), std::ios::binary);
        if (! in)
            return answer (errorAnswer);
        const std::string content ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

        if (fault == Fault::hugeCount)
            return answer ("\r\nCONNECT 2147483648\r\n");

        // A read that goes ahead: the device takes its time before the first byte.
        if (fault == Fault::lateConnect && ! answerDelay())
            return Io::stopped;

        const std::string header = fault == Fault::connectWithoutCount
                                       ? "\r\nCONNECT\r\n"
                                       : "\r\nCONNECT " + std::to_string (content.size()) + "\r\n";
        if (fault == Fault::noFinalOk)
            return answer (header + content);
        if (fault == Fault::errorAfterReadData)
        {
            // The data went out whole, then the device finds it could not read
            // the file after all, and says so a while later.
            if (const auto result = answer (header + content); result != Io::ok)
                return result;
            if (! answerDelay())
                return Io::stopped;
            return answer (errorAnswer);
        }
        if (fault == Fault::shortData)
            return answer (header + content.substr (0, content.size() / 2) + okAnswer);
        if (fault == Fault::dropMidTransfer)
            return answer (header + content + okAnswer, header.size() + content.size() / 2);
        return answer (header + content + okAnswer);
    }

    Io writeCommand (const std::string& arguments)
    {
        const auto comma = arguments.find (',');
        if (comma == std::string::npos)
            return answer (errorAnswer);
        const auto count = parseNumber (arguments.substr (comma + 1), maxWriteSize);
        const auto file = openFileFor (arguments.substr (0, comma));

        const auto fault = currentFault.load();
        if (fault == Fault::writeError)
            return answer (errorAnswer);
        if (fault == Fault::noConnectOnWrite)
            return answer (okAnswer);
        if (! count || ! file || ! file->forWriting)
            return answer (errorAnswer);

        if (const auto result = answer ("\r\nCONNECT\r\n"); result != Io::ok)
            return result;

        // The data may already be queued: it can be sent before CONNECT was read.
        const size_t total = static_cast<size_t> (*count);
        std::string data;
        data.reserve (total);
        for (;;)
        {
            const size_t take = std::min (total - data.size(), pending.size());
            data.append (pending, 0, take);
            pending.erase (0, take);

            if (currentFault.load() == Fault::dropMidTransfer && data.size() >= total / 2)
            {
                dropLine();
                return Io::gone;
            }
            if (data.size() == total)
                break;

            const auto received = receive (Clock::now() + std::chrono::milliseconds (options.dataTimeoutMs));
            if (received == Io::timeout)
                return answer (errorAnswer);   // the data stopped coming: back to commands
            if (received != Io::ok)
                return received;
        }

        if (currentFault.load() == Fault::errorAfterData)
            return answer (errorAnswer);

        // A flash page that did not take the last byte: the device says OK all the same.
        if (currentFault.load() == Fault::storesOtherBytes && ! data.empty())
            data.back() = static_cast<char> (data.back() ^ 0x20);

        std::ofstream out (pathOf (file->name), std::ios::binary | std::ios::trunc);
        out.write (data.data(), static_cast<std::streamsize> (data.size()));
        out.close();
        return answer (out ? okAnswer : errorAnswer);
    }

    Io closeCommand (const std::string& arguments)
    {
        const auto handle = parseNumber (arguments, INT_MAX);
        bool known = false;
        if (handle)
        {
            std::lock_guard<std::mutex> lock (stateMutex);
            known = files.erase (static_cast<int> (*handle)) == 1;
        }
        return answer (known ? okAnswer : errorAnswer);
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
    return static_cast<int> (impl->files.size());
}

void DeviceSimulator::setFault (Fault fault) { impl->currentFault = fault; }

Fault DeviceSimulator::fault() const { return impl->currentFault.load(); }

bool DeviceSimulator::lineDropped() const { return impl->dropped.load(); }

void DeviceSimulator::setAnswerDelayMs (uint32_t milliseconds) { impl->answerDelayMs = milliseconds; }

uint32_t DeviceSimulator::answerDelayMs() const { return impl->answerDelayMs.load(); }

void DeviceSimulator::setStrayLine (std::string bytes)
{
    std::lock_guard<std::mutex> lock (impl->stateMutex);
    impl->strayText = std::move (bytes);
}

void DeviceSimulator::sendUnsolicited (const std::string& bytes) { impl->send (bytes); }

void DeviceSimulator::reconnect() { impl->reconnect(); }

} // namespace vx40::sim
