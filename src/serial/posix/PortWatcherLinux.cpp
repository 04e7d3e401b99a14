// Port changes on Linux: inotify on /dev and on the virtual-port directory.
//
// A USB adapter shows up as /dev/ttyUSB<n> or /dev/ttyACM<n> (udev then sets
// its permissions and links, a moment later: the caller waits a little
// before it lists the ports); the device simulator puts a link into the
// virtual-port directory and takes it away again. Only names that can be a
// serial port count; the rest of /dev changes for reasons of its own. With
// VX40_PORTS_ONLY_UNDER set, only the folder it names is watched.

#include "serial/PortWatcher.h"

#include "serial/PortDiscovery.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

namespace vx40::serial
{

namespace
{
    bool mayBeSerialPort (const char* name)
    {
        return std::strncmp (name, "tty", 3) == 0 || std::strncmp (name, "rfcomm", 6) == 0;
    }

    class InotifyPortWatcher : public PortWatcher
    {
    public:
        InotifyPortWatcher (int descriptor, std::string virtualDirectory, bool watchDev)
            : fd (descriptor), virtualDir (std::move (virtualDirectory))
        {
            if (watchDev)
                devWatchId = ::inotify_add_watch (fd, "/dev", watchedEvents);
            watchVirtualDirectory();
        }

        bool watchesAnything() const   { return devWatchId >= 0 || virtualWatchId >= 0 || parentWatchId >= 0; }

        ~InotifyPortWatcher() override   { ::close (fd); }

        int changeDescriptor() const override   { return fd; }

        std::vector<PortEvent> takeEvents() override
        {
            return std::exchange (events, {});
        }

        bool takeChanges() override
        {
            alignas (inotify_event) char buffer[8192];
            bool relevant = false;
            const auto readAt = std::chrono::steady_clock::now();

            for (;;)
            {
                const auto length = ::read (fd, buffer, sizeof buffer);

                if (length < 0 && errno == EINTR)
                    continue;

                if (length <= 0)
                    return relevant;   // EAGAIN: all taken

                for (auto* p = buffer; p < buffer + length;)
                {
                    const auto* event = reinterpret_cast<const inotify_event*> (p);

                    // Anything in the virtual-port directory is a link coming or
                    // going; in /dev only terminal names count. A lost queue
                    // (overflow) may have hidden one.
                    if ((event->mask & IN_Q_OVERFLOW) != 0
                        || (event->wd == virtualWatchId && virtualWatchId >= 0)
                        || (event->wd == devWatchId && event->len > 0 && mayBeSerialPort (event->name)))
                        relevant = true;

                    if (event->wd == devWatchId && event->len > 0 && mayBeSerialPort (event->name))
                        noteEvent (event, readAt);

                    // The virtual-port directory made (or replaced) after the start.
                    if (event->wd == parentWatchId && parentWatchId >= 0 && event->len > 0 && virtualName == event->name)
                    {
                        watchVirtualDirectory();
                        relevant = true;
                    }

                    p += sizeof (inotify_event) + event->len;
                }
            }
        }

    private:
        static constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;

        // Kept for the owner to take; bounded, as an owner may never ask.
        static constexpr std::size_t maxKeptEvents = 256;

        void noteEvent (const inotify_event* event, std::chrono::steady_clock::time_point at)
        {
            const bool appeared = (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;

            if (! appeared && (event->mask & (IN_DELETE | IN_MOVED_FROM)) == 0)
                return;   // a change of permissions: udev at work on a node already told

            if (events.size() >= maxKeptEvents)
                events.erase (events.begin());

            events.push_back (PortEvent { event->name, appeared, at });
        }

        /** The directory when it exists; its parent too, so that a directory
            made later (the first simulator run) or made anew is seen. */
        void watchVirtualDirectory()
        {
            if (virtualDir.empty())
                return;

            if (virtualWatchId >= 0)
                ::inotify_rm_watch (fd, virtualWatchId);

            virtualWatchId = ::inotify_add_watch (fd, virtualDir.c_str(), watchedEvents | IN_DONT_FOLLOW | IN_ONLYDIR);

            if (parentWatchId < 0)
            {
                const auto slash = virtualDir.find_last_of ('/');
                if (slash != std::string::npos)
                {
                    virtualName = virtualDir.substr (slash + 1);
                    const auto parent = slash == 0 ? std::string ("/") : virtualDir.substr (0, slash);
                    parentWatchId = ::inotify_add_watch (fd, parent.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
                }
            }
        }

        const int fd;
        const std::string virtualDir;
        std::string virtualName;
        int devWatchId = -1;
        int virtualWatchId = -1;
        int parentWatchId = -1;
        std::vector<PortEvent> events;
    };
}

std::unique_ptr<PortWatcher> watchPorts (const std::string& virtualPortDir, std::function<void()>)
{
    const int fd = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return nullptr;

    // The tests' switch (VX40_PORTS_ONLY_UNDER): their own folder, not /dev.
    const auto onlyFolder = portsOnlyUnder();
    auto watcher = std::make_unique<InotifyPortWatcher> (fd, onlyFolder ? *onlyFolder : virtualPortDir, ! onlyFolder);

    if (! watcher->watchesAnything())
        return nullptr;

    return watcher;
}

} // namespace vx40::serial
