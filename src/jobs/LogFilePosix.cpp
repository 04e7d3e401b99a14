#include "LogFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx40::jobs
{

namespace logfile
{

Lock::Lock (const std::string& path, Kind kind)
{
    const int flags = kind == Kind::exclusive ? O_RDWR | O_CREAT | O_CLOEXEC : O_RDONLY | O_CLOEXEC;
    const int fd = ::open (path.c_str(), flags, 0644);

    if (fd < 0)
        return;

    handle = fd;

    // flock, not fcntl's record locks: those belong to the process, so two
    // threads of one vx40ctl would both get them, and closing any descriptor
    // of the file would drop them.
    int locked;
    do
        locked = ::flock (fd, kind == Kind::exclusive ? LOCK_EX : LOCK_SH);
    while (locked != 0 && errno == EINTR);

    isHeld = locked == 0;
}

Lock::~Lock()
{
    if (handle >= 0)
        ::close (static_cast<int> (handle));   // drops the lock
}

bool appendWhole (const std::string& path, const std::string& bytes)
{
    const int fd = ::open (path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);

    if (fd < 0)
        return false;

    bool whole = false;
    struct stat before {};

    if (::fstat (fd, &before) == 0)
    {
        // One write: a reader never sees two appends interleaved, and the
        // line is in the file or, after the cut below, not at all.
        ssize_t written;
        do
            written = ::write (fd, bytes.data(), bytes.size());
        while (written < 0 && errno == EINTR);

        whole = written == static_cast<ssize_t> (bytes.size());

        if (! whole && written > 0 && ::ftruncate (fd, before.st_size) != 0)
        {
            // The piece stays; it is a line that does not parse, which readers skip.
        }
    }

    return ::close (fd) == 0 && whole;
}

bool replaceFile (const std::string& from, const std::string& to)
{
    return ::rename (from.c_str(), to.c_str()) == 0;
}

} // namespace

} // namespace vx40::jobs
