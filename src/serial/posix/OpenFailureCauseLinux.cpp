// The cause of a failed open on Linux, from /proc and the device file.
//
// Everything read here may vanish or be hidden while it is read: processes
// end mid-scan, another user's /proc/<pid>/fd cannot be listed. Whatever
// cannot be read counts as not seen, and the cause then stays the plain one.

#include "serial/OpenFailureCause.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vx40::serial
{

namespace
{
    long ownPidOf (const ProcessTable& table)
    {
        return table.ownPid != 0 ? table.ownPid : static_cast<long> (::getpid());
    }

    std::optional<long> parseNumber (const std::string& text, int base = 10)
    {
        if (text.empty())
            return std::nullopt;

        char* end = nullptr;
        const auto value = std::strtol (text.c_str(), &end, base);
        return *end == '\0' && value >= 0 ? std::optional<long> (value) : std::nullopt;
    }

    /** The pids in the process table, in its order. */
    std::vector<long> processIds (const ProcessTable& table)
    {
        std::vector<long> ids;

        if (auto* dir = ::opendir (table.root.c_str()))
        {
            while (const auto* entry = ::readdir (dir))
                if (const auto pid = parseNumber (entry->d_name); pid.has_value() && *pid > 0)
                    ids.push_back (*pid);

            ::closedir (dir);
        }

        return ids;
    }

    std::string processDir (const ProcessTable& table, long pid)
    {
        return table.root + "/" + std::to_string (pid);
    }

    /** The process's command name; nothing when it has gone (or never was). */
    std::optional<ProcessRecord> processRecord (const ProcessTable& table, long pid)
    {
        std::ifstream comm (processDir (table, pid) + "/comm");
        std::string name;

        if (! std::getline (comm, name) || name.empty())
            return std::nullopt;

        return ProcessRecord { pid, name };
    }

    std::optional<std::string> linkTarget (const std::string& path)
    {
        std::string target (4096, '\0');
        const auto length = ::readlink (path.c_str(), target.data(), target.size());

        if (length <= 0 || static_cast<std::size_t> (length) >= target.size())
            return std::nullopt;

        target.resize (static_cast<std::size_t> (length));
        return target;
    }

    /** The device's own path, links resolved (a virtual-port link, /dev/serial/by-id). */
    std::string canonicalPath (const std::string& path)
    {
        if (char* resolved = ::realpath (path.c_str(), nullptr))
        {
            std::string canonical (resolved);
            std::free (resolved);
            return canonical;
        }

        return path;
    }

    /** N for /dev/pts/N. */
    std::optional<long> pseudoTerminalIndex (const std::string& canonical)
    {
        const std::string prefix = "/dev/pts/";
        return canonical.rfind (prefix, 0) == 0 ? parseNumber (canonical.substr (prefix.size())) : std::nullopt;
    }

    /** The owner of a lock on the file, from the lines of /proc/locks:
        "1: FLOCK  ADVISORY  WRITE 4242 00:1a:3 0 EOF", the file named by its file
        system's device (major:minor, in hex) and its inode. Waiters ("->") hold
        nothing; an open-file-description lock names no process (-1). */
    std::optional<ProcessRecord> lockOwner (const std::string& path, const ProcessTable& table)
    {
        struct stat device {};
        if (::stat (path.c_str(), &device) != 0)
            return std::nullopt;

        std::ostringstream wanted;
        wanted << std::hex;
        wanted.width (2);
        wanted.fill ('0');
        wanted << major (device.st_dev) << ':';
        wanted.width (2);
        wanted << minor (device.st_dev) << ':' << std::dec << device.st_ino;

        std::ifstream locks (table.root + "/locks");
        std::string line;

        while (std::getline (locks, line))
        {
            std::istringstream fields (line);
            std::string index, type, mode, access, pid, file;
            fields >> index >> type;

            if (type == "->")
                continue;

            fields >> mode >> access >> pid >> file;

            if (file != wanted.str())
                continue;

            const auto owner = parseNumber (pid);

            if (! owner.has_value() || *owner == 0 || *owner == ownPidOf (table))
                continue;

            if (auto record = processRecord (table, *owner))
                return record;
        }

        return std::nullopt;
    }

    /** tty-index of a pseudo-terminal master in /proc/<pid>/fdinfo/<fd>. */
    std::optional<long> masterIndex (const std::string& fdinfoPath)
    {
        std::ifstream info (fdinfoPath);
        std::string line;
        const std::string key = "tty-index:";

        while (std::getline (info, line))
            if (line.rfind (key, 0) == 0)
            {
                auto value = line.substr (key.size());
                value.erase (0, value.find_first_not_of (" \t"));
                return parseNumber (value);
            }

        return std::nullopt;
    }

    /** Whether the process has the device open, and whether it holds the other
        end of the pseudo-terminal the device is. */
    struct OpenFiles
    {
        bool device = false;
        bool otherEnd = false;
    };

    OpenFiles openFilesOf (const ProcessTable& table, long pid, const std::string& canonical,
                           std::optional<long> ptyIndex)
    {
        OpenFiles found;
        const auto dirPath = processDir (table, pid);
        auto* dir = ::opendir ((dirPath + "/fd").c_str());

        if (dir == nullptr)
            return found;   // another user's process, or gone

        while (const auto* entry = ::readdir (dir))
        {
            const std::string fd = entry->d_name;
            if (fd == "." || fd == "..")
                continue;

            const auto target = linkTarget (dirPath + "/fd/" + fd);
            if (! target.has_value())
                continue;

            if (*target == canonical)
                found.device = true;
            else if (ptyIndex.has_value() && (*target == "/dev/ptmx" || *target == "/dev/pts/ptmx"))
                found.otherEnd = found.otherEnd || masterIndex (dirPath + "/fdinfo/" + fd) == ptyIndex;
        }

        ::closedir (dir);
        return found;
    }

    std::optional<ProcessRecord> processWithDeviceOpen (const std::string& path, const ProcessTable& table)
    {
        const auto canonical = canonicalPath (path);
        const auto ptyIndex = pseudoTerminalIndex (canonical);

        for (const auto pid : processIds (table))
        {
            if (pid == ownPidOf (table))
                continue;

            const auto files = openFilesOf (table, pid, canonical, ptyIndex);

            if (files.device && ! files.otherEnd)
                if (auto record = processRecord (table, pid))
                    return record;
        }

        return std::nullopt;
    }

    std::optional<std::string> groupName (gid_t gid)
    {
        std::vector<char> buffer (16384);
        group entry {};
        group* found = nullptr;

        if (::getgrgid_r (gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
            return std::nullopt;

        return std::string (found->gr_name);
    }

    std::string userName (uid_t uid)
    {
        std::vector<char> buffer (16384);
        passwd entry {};
        passwd* found = nullptr;

        if (::getpwuid_r (uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
            return std::to_string (uid);

        return found->pw_name;
    }

    bool processHasGroup (gid_t gid)
    {
        if (::getegid() == gid)
            return true;

        std::vector<gid_t> groups (static_cast<std::size_t> (std::max (::getgroups (0, nullptr), 0)));
        const auto count = ::getgroups (static_cast<int> (groups.size()), groups.data());
        groups.resize (static_cast<std::size_t> (std::max (count, 0)));
        return std::find (groups.begin(), groups.end(), gid) != groups.end();
    }

    /** The user is in the group by the group database, which a session only
        reads when it starts. */
    bool userIsMember (gid_t gid)
    {
        const auto user = userName (::getuid());
        int count = 64;
        std::vector<gid_t> groups (static_cast<std::size_t> (count));

        if (::getgrouplist (user.c_str(), ::getgid(), groups.data(), &count) < 0)
        {
            groups.resize (static_cast<std::size_t> (count));
            if (::getgrouplist (user.c_str(), ::getgid(), groups.data(), &count) < 0)
                return false;
        }

        groups.resize (static_cast<std::size_t> (count));
        return std::find (groups.begin(), groups.end(), gid) != groups.end();
    }

    /** Whether udev tagged the device behind `path` with `tag`, by udev's own
        record of it ("G:" the tags its rules gave, "Q:" those still set). */
    bool udevTagged (const std::string& path, const std::string& tag, const std::string& udevData)
    {
        struct stat device {};
        if (::stat (path.c_str(), &device) != 0 || ! S_ISCHR (device.st_mode))
            return false;

        std::ifstream record (udevData + "/c" + std::to_string (major (device.st_rdev)) + ":"
                              + std::to_string (minor (device.st_rdev)));

        for (std::string line; std::getline (record, line);)
            if (line == "G:" + tag || line == "Q:" + tag)
                return true;

        return false;
    }

    /** Who may use the port, and what the operator does to be among them. The
        group is the device file's own: dialout on Debian, uucp elsewhere, and
        whatever a udev rule made it. It goes with the text as data when the
        group may use the port (by its number when it has no name). A port that
        udev tagged "uaccess" (the program's rule does so for the VX40's AT
        port) is also the user's at the machine's own screen and keyboard:
        denied, this session is not that one (ssh, another user), and the
        group is the way in from here. */
    OpenFailureDetails permissionCause (const std::string& path, const ProcessTable& table)
    {
        struct stat device {};
        if (::stat (path.c_str(), &device) != 0)
            return { "no permission", std::nullopt, {} };

        constexpr auto groupReadWrite = S_IRGRP | S_IWGRP;

        if ((device.st_mode & groupReadWrite) != groupReadWrite)
            return { "no permission; the port is open to user " + userName (device.st_uid) + " only", std::nullopt, {} };

        const auto name = groupName (device.st_gid);

        if (! name.has_value())
        {
            const auto number = std::to_string (device.st_gid);
            return { "no permission; the port belongs to group " + number + ", which has no name on this system",
                     std::nullopt, number };
        }

        if (processHasGroup (device.st_gid))
            return { "no permission, though this program runs in the port's group " + *name, std::nullopt, *name };

        if (userIsMember (device.st_gid))
            return { "no permission; you were added to the port's group " + *name + " after logging in: log in again",
                     std::nullopt, *name };

        const auto fix = ": sudo usermod -aG " + *name + " $USER, then log in again";

        if (udevTagged (path, "uaccess", table.udevData))
            return { "no permission; the port is open to the user at this machine's own screen and keyboard, "
                     "and to group " + *name + fix,
                     std::nullopt, *name };

        return { "no permission; the port belongs to group " + *name + fix, std::nullopt, *name };
    }
}

std::optional<ProcessRecord> findPortHolder (const std::string& devicePath, const ProcessTable& table)
{
    if (auto owner = lockOwner (devicePath, table))
        return owner;

    return processWithDeviceOpen (devicePath, table);
}

std::optional<ProcessRecord> findProcessNamed (const std::string& name, const ProcessTable& table)
{
    for (const auto pid : processIds (table))
        if (auto record = processRecord (table, pid); record.has_value() && record->name == name)
            return record;

    return std::nullopt;
}

OpenFailureDetails findOpenFailureDetails (const std::string& path, OpenFailure reason, const ProcessTable& table)
{
    switch (reason)
    {
        case OpenFailure::busy:
        {
            auto holder = findPortHolder (path, table);
            const auto modemManager = holder.has_value() ? std::nullopt : findProcessNamed ("ModemManager", table);
            auto text = causes::inUse (holder, modemManager);
            return { std::move (text), std::move (holder), {} };
        }

        case OpenFailure::permissionDenied:
            return permissionCause (path, table);

        case OpenFailure::notSerialPort:
            return { causes::notSerialPort(), std::nullopt, {} };

        case OpenFailure::notFound:
        case OpenFailure::gone:
        case OpenFailure::other:
            break;

        // A network port names its own cause; no device path to look at.
        case OpenFailure::invalidPortName:
        case OpenFailure::hostNotFound:
        case OpenFailure::connectionRefused:
        case OpenFailure::connectTimeout:
        case OpenFailure::notRfc2217:
        case OpenFailure::settingsRefused:
        case OpenFailure::telnetOnRawPort:
            break;
    }

    return {};
}

} // namespace vx40::serial
