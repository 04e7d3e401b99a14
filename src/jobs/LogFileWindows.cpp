#include "LogFile.h"

#include <serial/TextConversion.h>

#include <limits>

#include <windows.h>

namespace vx40::jobs
{

namespace logfile
{

namespace
{
    std::wstring wide (const std::string& utf8)
    {
        return serial::text::utf8ToWide (utf8);
    }

    // Others may read, append and rename while a handle is open, as on Linux.
    constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

    HANDLE asHandle (std::intptr_t handle)   { return reinterpret_cast<HANDLE> (handle); }
}

Lock::Lock (const std::string& path, Kind kind)
{
    const bool exclusive = kind == Kind::exclusive;
    const auto file = ::CreateFileW (wide (path).c_str(), exclusive ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                                     shareAll, nullptr, exclusive ? OPEN_ALWAYS : OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);

    if (file == INVALID_HANDLE_VALUE)
        return;

    handle = reinterpret_cast<std::intptr_t> (file);

    // The first byte's range stands for the whole log; the lock file holds no data.
    OVERLAPPED from {};
    isHeld = ::LockFileEx (file, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &from) != 0;
}

Lock::~Lock()
{
    if (handle != -1)
        ::CloseHandle (asHandle (handle));   // drops the lock
}

bool appendWhole (const std::string& path, const std::string& bytes)
{
    const auto file = ::CreateFileW (wide (path).c_str(), GENERIC_WRITE, shareAll, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);

    if (file == INVALID_HANDLE_VALUE)
        return false;

    // The caller holds the log's lock, so the end found here stays the end
    // until the write: a cut back to it removes only this line's piece.
    LARGE_INTEGER before {};
    bool whole = false;

    if (::SetFilePointerEx (file, LARGE_INTEGER {}, &before, FILE_END))
    {
        DWORD written = 0;
        const auto size = static_cast<DWORD> (bytes.size());
        whole = bytes.size() <= std::numeric_limits<DWORD>::max() && ::WriteFile (file, bytes.data(), size, &written, nullptr) && written == size;

        if (! whole && written > 0 && ::SetFilePointerEx (file, before, nullptr, FILE_BEGIN))
            ::SetEndOfFile (file);
    }

    return ::CloseHandle (file) && whole;
}

bool replaceFile (const std::string& from, const std::string& to)
{
    return ::MoveFileExW (wide (from).c_str(), wide (to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

} // namespace

} // namespace vx40::jobs
