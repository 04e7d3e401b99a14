// The serial seam on Windows: the Win32 communications calls the driver is
// written against, one to one.
//
// The port is opened for plain synchronous I/O (no overlapped mode). With the
// time-outs the driver sets (ReadIntervalTimeout = MAXDWORD, read totals 0)
// ReadFile returns at once with what has arrived; WriteFile is bounded by the
// write time-outs. Waiting for input looks at the driver's input queue with
// ClearCommError in short sleeps, so the thread is idle while the device is
// quiet and a vanished adapter (ClearCommError fails) ends the wait.

#include "serial/windows/NativePortWindows.h"

#include <algorithm>
#include <new>

namespace serialplatform
{

namespace
{
    // How long one idle slice of waitForInput sleeps. Short enough that an
    // answer is picked up promptly, long enough that waiting costs no CPU.
    constexpr DWORD waitSliceMs = 10;

    bool isUsable (PortHandle handle)
    {
        if (handle == invalidHandle || handle->handle == INVALID_HANDLE_VALUE)
        {
            ::SetLastError (ERROR_INVALID_HANDLE);
            return false;
        }

        return true;
    }

    DCB emptyDcb()
    {
        DCB dcb {};
        dcb.DCBlength = sizeof (DCB);
        return dcb;
    }
}

//==============================================================================
OpenResult openPort (const wchar_t* name, PortHandle& handle)
{
    handle = invalidHandle;

    // No name (nothing selected in the port list) names no port.
    if (name == nullptr || name[0] == L'\0')
    {
        ::SetLastError (ERROR_INVALID_NAME);
        return OpenResult::failed;
    }

    // Share mode 0: nobody else may hold the port while we do.
    const HANDLE h = ::CreateFileW (name, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (h == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? OpenResult::notFound
                                                        : OpenResult::failed;

    auto* port = new (std::nothrow) NativePort;
    if (port == nullptr)
    {
        ::CloseHandle (h);
        ::SetLastError (ERROR_NOT_ENOUGH_MEMORY);
        return OpenResult::failed;
    }

    port->handle = h;
    handle = port;
    return OpenResult::ok;
}

void closePort (PortHandle handle)
{
    if (handle == invalidHandle)
        return;

    if (handle->handle != INVALID_HANDLE_VALUE)
        ::CloseHandle (handle->handle);

    delete handle;
}

//==============================================================================
bool getCommState (PortHandle handle, CommState& state)
{
    if (! isUsable (handle))
        return false;

    DCB dcb = emptyDcb();
    if (! ::GetCommState (handle->handle, &dcb))
        return false;

    handle->lastReadState = dcb;
    handle->hasReadState = true;

    state.baudRate    = dcb.BaudRate;
    state.byteSize    = dcb.ByteSize;
    state.stopBits    = dcb.StopBits;
    state.parity      = dcb.Parity;
    state.outxCtsFlow = dcb.fOutxCtsFlow != 0;
    state.outxDsrFlow = dcb.fOutxDsrFlow != 0;
    return true;
}

bool setCommState (PortHandle handle, const CommState& state)
{
    if (! isUsable (handle))
        return false;

    // Start from the settings as the port reported them and change only the
    // six fields the driver controls.
    DCB dcb = emptyDcb();
    if (handle->hasReadState)
        dcb = handle->lastReadState;
    else if (! ::GetCommState (handle->handle, &dcb))
        return false;

    dcb.DCBlength    = sizeof (DCB);
    dcb.BaudRate     = state.baudRate;
    dcb.ByteSize     = state.byteSize;
    dcb.StopBits     = state.stopBits;
    dcb.Parity       = state.parity;
    dcb.fOutxCtsFlow = state.outxCtsFlow ? 1 : 0;
    dcb.fOutxDsrFlow = state.outxDsrFlow ? 1 : 0;

    if (! ::SetCommState (handle->handle, &dcb))
        return false;

    handle->lastReadState = dcb;
    handle->hasReadState = true;
    return true;
}

uint32_t lastErrorCode()
{
    return static_cast<uint32_t> (::GetLastError());
}

//==============================================================================
bool getCommTimeouts (PortHandle handle, CommTimeouts& timeouts)
{
    if (! isUsable (handle))
        return false;

    COMMTIMEOUTS t {};
    if (! ::GetCommTimeouts (handle->handle, &t))
        return false;

    timeouts.readIntervalTimeout         = t.ReadIntervalTimeout;
    timeouts.readTotalTimeoutMultiplier  = t.ReadTotalTimeoutMultiplier;
    timeouts.readTotalTimeoutConstant    = t.ReadTotalTimeoutConstant;
    timeouts.writeTotalTimeoutMultiplier = t.WriteTotalTimeoutMultiplier;
    timeouts.writeTotalTimeoutConstant   = t.WriteTotalTimeoutConstant;
    return true;
}

bool setCommTimeouts (PortHandle handle, const CommTimeouts& timeouts)
{
    if (! isUsable (handle))
        return false;

    COMMTIMEOUTS t {};
    t.ReadIntervalTimeout         = timeouts.readIntervalTimeout;
    t.ReadTotalTimeoutMultiplier  = timeouts.readTotalTimeoutMultiplier;
    t.ReadTotalTimeoutConstant    = timeouts.readTotalTimeoutConstant;
    t.WriteTotalTimeoutMultiplier = timeouts.writeTotalTimeoutMultiplier;
    t.WriteTotalTimeoutConstant   = timeouts.writeTotalTimeoutConstant;

    return ::SetCommTimeouts (handle->handle, &t) != 0;
}

bool setDtr (PortHandle handle)
{
    if (! isUsable (handle))
        return false;

    return ::EscapeCommFunction (handle->handle, SETDTR) != 0;
}

//==============================================================================
bool readPort (PortHandle handle, void* buffer, uint32_t count, uint32_t& bytesRead)
{
    bytesRead = 0;

    if (! isUsable (handle))
        return false;

    DWORD done = 0;
    const BOOL ok = ::ReadFile (handle->handle, buffer, static_cast<DWORD> (count), &done, nullptr);
    bytesRead = static_cast<uint32_t> (done);
    return ok != 0;
}

bool writePort (PortHandle handle, const void* data, uint32_t count, uint32_t& bytesWritten)
{
    bytesWritten = 0;

    if (! isUsable (handle))
        return false;

    DWORD done = 0;
    const BOOL ok = ::WriteFile (handle->handle, data, static_cast<DWORD> (count), &done, nullptr);
    bytesWritten = static_cast<uint32_t> (done);
    return ok != 0;
}

//==============================================================================
WaitResult waitForInput (PortHandle handle, uint32_t timeoutMs)
{
    return waitForBytes (handle, 1, timeoutMs);
}

bool discardInput (PortHandle handle)
{
    if (! isUsable (handle))
        return false;

    return ::PurgeComm (handle->handle, PURGE_RXCLEAR) != 0;
}

WaitResult waitForBytes (PortHandle handle, uint32_t count, uint32_t timeoutMs)
{
    if (! isUsable (handle))
        return WaitResult::gone;

    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;

    for (;;)
    {
        // ClearCommError also clears a pending line error (framing, overrun),
        // which would otherwise stop further reads on some drivers.
        DWORD errors = 0;
        COMSTAT status {};
        if (! ::ClearCommError (handle->handle, &errors, &status))
            return WaitResult::gone;

        if (status.cbInQue >= count)
            return WaitResult::dataReady;

        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline)
            return status.cbInQue > 0 ? WaitResult::dataReady : WaitResult::timedOut;

        ::Sleep (static_cast<DWORD> (std::min<ULONGLONG> (deadline - now, waitSliceMs)));
    }
}

void sleepMs (uint32_t milliseconds)
{
    ::Sleep (static_cast<DWORD> (milliseconds));
}

} // namespace serialplatform
