#pragma once

// A process table laid out like /proc, for what a real one will not show on
// demand: another user's hidden processes, one that ends mid-scan, a
// ModemManager or a brltty running.

#include "TemporaryDirectory.h"

#include <serial/OpenFailureCause.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vx40::test
{

/** Pids with their command names (none: the process has just ended), open
    files as links, pseudo-terminal masters with their fdinfo, locks. */
struct ProcessTree
{
    TemporaryDirectory root { "vx40-proc" };

    std::filesystem::path process (long pid, const char* name)
    {
        const auto dir = root / std::to_string (pid);
        std::filesystem::create_directories (dir);
        if (name != nullptr)
            std::ofstream (dir / "comm") << name << "\n";
        return dir;
    }

    void openFile (long pid, int fd, const std::string& target)
    {
        const auto dir = root / std::to_string (pid) / "fd";
        std::filesystem::create_directories (dir);
        std::filesystem::create_symlink (target, dir / std::to_string (fd));
    }

    void openMaster (long pid, int fd, long ttyIndex)
    {
        openFile (pid, fd, "/dev/ptmx");
        const auto dir = root / std::to_string (pid) / "fdinfo";
        std::filesystem::create_directories (dir);
        std::ofstream (dir / std::to_string (fd)) << "pos:\t0\nflags:\t02100002\nmnt_id:\t23\ntty-index:\t" << ttyIndex << "\n";
    }

    void locks (const std::string& lines)   { std::ofstream (root / "locks") << lines; }

    serial::ProcessTable table() const   { return serial::ProcessTable { root.path().string(), ownPid }; }

    static constexpr long ownPid = 100;
};

} // namespace vx40::test
