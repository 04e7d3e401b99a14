#pragma once

// The few file operations the job log needs that the standard library cannot
// do portably: a lock that other processes and other threads of this one
// respect, an append that is whole or not there at all, and a rename that
// replaces its target in one step. One file per operating system
// (LogFilePosix.cpp, LogFileWindows.cpp).
//
// All paths are UTF-8.

#include <cstdint>
#include <string>

namespace vx40::jobs
{

namespace logfile
{

/** A lock on the file at `path`, held for the object's life. Every holder opens
    the file anew, so two threads of one process exclude each other as two
    processes do (flock on Linux, LockFileEx on Windows). The lock file itself
    is never removed: a holder that removed it would leave the next locker on
    another file than the one still waiting. */
class Lock
{
public:
    enum class Kind
    {
        exclusive,   // for changing the log; the lock file is made when missing
        shared       // for reading it; no lock file is made, and none there means no lock
    };

    Lock (const std::string& path, Kind kind);
    ~Lock();

    /** True when the lock is held. */
    bool held() const noexcept   { return isHeld; }

    Lock (const Lock&) = delete;
    Lock& operator= (const Lock&) = delete;

private:
    std::intptr_t handle = -1;
    bool isHeld = false;
};

/** Appends `bytes` to the file at `path` (made when missing) with one write.
    When the write falls short (a full disk, a size limit) the file is cut back
    to its size before, so no part of `bytes` stays. Call it holding the
    exclusive Lock of the file: the cut relies on nobody else appending. False
    when `bytes` is not in the file. */
bool appendWhole (const std::string& path, const std::string& bytes);

/** Moves `from` to `to`, replacing `to` in one step. */
bool replaceFile (const std::string& from, const std::string& to);

} // namespace

} // namespace vx40::jobs
