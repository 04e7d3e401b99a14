// The serial port on Windows: CreateFileW, the port's DCB and COMMTIMEOUTS,
// ReadFile/WriteFile, and ClearCommError for every wait.
//
// The port is opened for plain synchronous I/O (no overlapped mode). With
// ReadIntervalTimeout = MAXDWORD and both read totals 0, ReadFile returns at
// once with what has arrived; a WriteFile of n bytes ends within n + 2 ms.
// Waiting for input looks at the driver's input queue with ClearCommError in
// short sleeps, so the thread is idle while the device is quiet and a
// vanished adapter (ClearCommError fails) ends the wait.

#include "serial/Clock.h"
#include "serial/Deadline.h"
#include "serial/OpenFailureCause.h"
#include "serial/LocalSerialPort.h"
#include "serial/SerialPort.h"
#include "serial/PortWaits.h"

#include <windows.h>

#include <algorithm>
#include <new>

namespace vx40::serial
{

namespace
{
    /** What a GetLastError() code from one step of opening means for the operator. */
    OpenFailure failureFor (DWORD code, OpenStep step)
    {
        switch (code)
        {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
                return OpenFailure::notFound;

            // The port is opened with share mode 0, and so is it by every other
            // program: a port held elsewhere is refused with one of these.
            case ERROR_ACCESS_DENIED:
            case ERROR_SHARING_VIOLATION:
                return OpenFailure::busy;

            // The adapter was unplugged (or its driver gave up on it) while its
            // name was still known.
            case ERROR_GEN_FAILURE:
            case ERROR_DEVICE_REMOVED:
            case ERROR_DEVICE_NOT_CONNECTED:
            case ERROR_DEV_NOT_EXIST:
            case ERROR_BAD_COMMAND:
            case ERROR_NOT_READY:
                return OpenFailure::gone;

            // A handle that takes no line settings: a file, or a device of another kind.
            case ERROR_INVALID_FUNCTION:
            case ERROR_NOT_SUPPORTED:
                return OpenFailure::notSerialPort;

            case ERROR_TOO_MANY_OPEN_FILES:
                return OpenFailure::tooManyOpenFiles;

            default:
                break;
        }

        // A port that refuses 115200 8N1 or the time-outs is no line we can use.
        if (code == ERROR_INVALID_PARAMETER && (step == OpenStep::applySettings || step == OpenStep::setTimeouts))
            return OpenFailure::notSerialPort;

        // ERROR_INVALID_NAME ("COM5:", a stray character) among them: a
        // malformed name never named a port that could be missing.
        return OpenFailure::other;
    }

    OpenError openError (OpenStep step)
    {
        const DWORD code = ::GetLastError();
        return OpenError { failureFor (code, step), step, static_cast<uint32_t> (code) };
    }

    //==========================================================================
    class WindowsSerialPort final : public SerialPort
    {
    public:
        WindowsSerialPort (HANDLE h, const std::wstring& name) : SerialPort (name), handle (h) {}

        ~WindowsSerialPort() override   { ::CloseHandle (handle); }

        /** 115200 8N1 without CTS/DSR output flow control; every other field of
            the DCB (DTR and RTS control, XON/XOFF, special characters) stays as
            the port had it, as another program may have set it on purpose. */
        bool configure (OpenError& error)
        {
            DCB dcb {};
            dcb.DCBlength = sizeof (DCB);

            if (! ::GetCommState (handle, &dcb))
            {
                error = openError (OpenStep::readSettings);
                return false;
            }

            dcb.BaudRate = CBR_115200;
            dcb.ByteSize = 8;
            dcb.StopBits = ONESTOPBIT;
            dcb.Parity = NOPARITY;
            dcb.fOutxCtsFlow = FALSE;
            dcb.fOutxDsrFlow = FALSE;

            if (! ::SetCommState (handle, &dcb))
            {
                error = openError (OpenStep::applySettings);
                return false;
            }

            // Reads return at once with what has arrived; a write of n bytes may
            // take n + 2 ms, which write() hands out piece by piece against its
            // caller's deadline.
            COMMTIMEOUTS timeouts {};
            timeouts.ReadIntervalTimeout = MAXDWORD;
            timeouts.ReadTotalTimeoutMultiplier = 0;
            timeouts.ReadTotalTimeoutConstant = 0;
            timeouts.WriteTotalTimeoutMultiplier = 1;
            timeouts.WriteTotalTimeoutConstant = 2;

            if (! ::SetCommTimeouts (handle, &timeouts))
            {
                error = openError (OpenStep::setTimeouts);
                return false;
            }

            return true;
        }

        bool read (char* destination, std::size_t room, std::size_t& received) override
        {
            received = 0;

            while (received < room)
            {
                const auto wanted = static_cast<DWORD> (std::min<std::size_t> (room - received, MAXDWORD));
                DWORD done = 0;

                if (! ::ReadFile (handle, destination + received, wanted, &done, nullptr))
                {
                    // A line error (framing, overrun) stops reads on a port set to
                    // abort on errors until it is cleared; that is no lost line.
                    // What came before is handed over now either way.
                    return received > 0 || lineIsThere();
                }

                if (done == 0)
                    break;

                received += done;
            }

            return true;
        }

        bool write (const char* data, std::size_t count, std::chrono::milliseconds timeout) override
        {
            const auto deadline = Deadline::after (timeout);
            std::size_t written = 0;

            while (written < count)
            {
                // One WriteFile of n bytes ends within n + 2 ms: a piece of no
                // more bytes than there are milliseconds left ends by the
                // deadline, give or take those 2 ms.
                const auto left = std::max<DWORD> (static_cast<DWORD> (deadline.leftForSystemWait()), 1);
                const auto piece = static_cast<DWORD> (std::min<std::size_t> (count - written, left));
                DWORD done = 0;

                if (! ::WriteFile (handle, data + written, piece, &done, nullptr))
                    return false;

                written += done;

                if (written < count && deadline.hasExpired())
                    return false;
            }

            return true;
        }

        WaitResult waitForBytes (std::size_t count, std::chrono::milliseconds timeout) override
        {
            // One idle slice: short enough that an answer is picked up promptly,
            // long enough that waiting costs no CPU.
            static constexpr int waitSliceMs = 10;

            const auto queued = [this]() -> std::optional<std::size_t>
            {
                // ClearCommError also clears a pending line error (framing,
                // overrun), which would otherwise stop further reads on some drivers.
                DWORD errors = 0;
                COMSTAT status {};
                if (! ::ClearCommError (handle, &errors, &status))
                    return std::nullopt;

                return static_cast<std::size_t> (status.cbInQue);
            };

            // The slices sleep on the clock the deadline is measured with.
            auto& clock = Clock::system();

            const auto waitSlice = [&clock] (std::size_t, int left) -> std::optional<WaitResult>
            {
                clock.sleepFor (std::chrono::milliseconds (std::min (left, waitSliceMs)));
                return std::nullopt;
            };

            return gatherBytes (count, Deadline::after (timeout, clock), queued, waitSlice);
        }

        bool discardInput() override
        {
            return ::PurgeComm (handle, PURGE_RXCLEAR) != 0;
        }

        bool discardOutput() override
        {
            // TXABORT ends a WriteFile still under way, TXCLEAR empties the
            // driver's output buffer.
            return ::PurgeComm (handle, PURGE_TXABORT | PURGE_TXCLEAR) != 0;
        }

        std::size_t bytesNotYetSent() override
        {
            DWORD errors = 0;
            COMSTAT status {};
            return ::ClearCommError (handle, &errors, &status) ? status.cbOutQue : 0;
        }

    private:
        /** False once the port's driver no longer answers (the adapter was unplugged). */
        bool lineIsThere()
        {
            DWORD errors = 0;
            return ::ClearCommError (handle, &errors, nullptr) != 0;
        }

        const HANDLE handle;
    };

    std::unique_ptr<SerialPort> openPort (const std::wstring& name, OpenError& error)
    {
        error = OpenError {};

        // No name (nothing picked in the port list) names no port.
        if (name.empty())
        {
            error = OpenError { OpenFailure::other, OpenStep::open, ERROR_INVALID_NAME };
            return nullptr;
        }

        // Share mode 0: nobody else may hold the port while we do.
        const HANDLE h = ::CreateFileW (name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

        if (h == INVALID_HANDLE_VALUE)
        {
            error = openError (OpenStep::open);
            return nullptr;
        }

        std::unique_ptr<WindowsSerialPort> port (new (std::nothrow) WindowsSerialPort (h, name));

        if (port == nullptr)
        {
            ::CloseHandle (h);
            error = OpenError { OpenFailure::other, OpenStep::open, ERROR_NOT_ENOUGH_MEMORY };
            return nullptr;
        }

        if (! port->configure (error))
            return nullptr;

        return port;
    }
}

std::unique_ptr<SerialPort> openLocalSerialPort (const std::wstring& name, OpenError& error)
{
    auto port = openPort (name, error);

    if (port == nullptr)
        addOpenFailureDetails (error, {});

    return port;
}

} // namespace vx40::serial
