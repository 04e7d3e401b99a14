#pragma once

// One serial port, opened for the VX40 link: 115200 baud, 8 data bits, no
// parity, one stop bit, raw bytes both ways, no flow control. Nothing above
// this header knows which operating system it runs on: each one has a single
// implementation file (serial/posix/, serial/windows/).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vx40::serial
{

/** Why a port could not be opened, in the program's terms rather than the OS's. */
enum class OpenFailure
{
    notFound,           // no such port
    busy,               // another program, or another window of this one, holds it
    permissionDenied,   // the user may not open it
    notSerialPort,      // it exists but is no serial line (a file, a folder, a tty without line settings)
    gone,               // its hardware went away (an adapter unplugged while its node still exists);
                        // a network port: the server closed the connection while it was set up

    // Ports on other machines (rfc2217://, socket://):
    invalidPortName,    // a network port's name that cannot be used: unknown scheme, bad port number, text after it
    hostNotFound,       // the host name does not resolve
    connectionRefused,  // nothing listens there
    connectTimeout,     // no connection within the time limit
    notRfc2217,         // the server does not answer the RFC 2217 negotiation (socket:// may work)
    settingsRefused,    // the server will not set the line to 115200 8N1
    telnetOnRawPort,    // socket://, but the server speaks telnet (rfc2217:// is meant)

    other               // anything else, also no name at all (nothing picked in the port list)
};

/** The step of opening a port that failed. */
enum class OpenStep
{
    open,           // opening the device itself
    claim,          // taking it for this program alone
    readSettings,   // reading its line settings
    applySettings,  // applying 115200 8N1 raw
    setTimeouts     // Windows: making reads return at once
};

/** A running process, as the operator would look for it. */
struct ProcessRecord
{
    long pid = 0;
    std::string name;   // its command name ("cutecom", "ModemManager")
};

struct OpenError
{
    OpenFailure reason = OpenFailure::other;
    OpenStep step = OpenStep::open;
    uint32_t osCode = 0;   // errno, or GetLastError()

    /** What this system tells about the failure, for the operator to act on
        ("in use by cutecom (process 4242)"); empty when it tells nothing more.
        See OpenFailureCause.h. */
    std::string cause = {};

    /** The same as data, for scripts and the job log, where this system can
        tell it (Linux): the process that holds a busy port, and the group that
        may use a port this user may not open (its name, or its number when it
        has none). Empty when not known. */
    std::optional<ProcessRecord> holder = {};
    std::string group = {};
};

/** The status line's text for a port that could not be opened: the texts
    operators and scripts know ("[ERROR]:Specified port does not exist",
    "[ERROR]:Error opening serial port", ...), chosen by reason and step, and
    the cause after a colon when one is known. */
std::string describeOpenError (const OpenError& error);

enum class WaitResult
{
    dataReady,  // bytes can be read now
    timedOut,   // nothing arrived within the time
    gone        // the line hung up or failed: nothing more will ever come
};

/**
    An open serial port. Closed (and its claim released) by its destructor.

    None of the calls blocks longer than it is told to, and a port whose line has
    gone says so at once instead of waiting out its time. Tests and fuzzers put a
    port of their own behind this interface.
*/
class SerialPort
{
public:
    virtual ~SerialPort() = default;

    /** Takes what has arrived, at most `room` bytes, without waiting; `received`
        may be 0. False when the line is gone. */
    virtual bool read (char* destination, std::size_t room, std::size_t& received) = 0;

    /** Hands all `count` bytes to the port within `timeout`. False when the time
        passed first or the line is gone. */
    virtual bool write (const char* data, std::size_t count, std::chrono::milliseconds timeout) = 0;

    /** Waits (without spinning) until `count` bytes are queued, the time passes or
        the line goes. dataReady once `count` are there, or at the end of the time
        with fewer; timedOut when none came; gone at once when the line goes with
        nothing left to read. */
    virtual WaitResult waitForBytes (std::size_t count, std::chrono::milliseconds timeout) = 0;

    /** Throws away what has arrived and not been read (a late answer to an earlier
        command, an unsolicited line). False when the line is gone. */
    virtual bool discardInput() = 0;

    /** Throws away what write() handed over and the operating system still holds
        for the port (a stopped transfer): it never goes on the line. False when
        the line is gone. */
    virtual bool discardOutput() = 0;

    /** Bytes handed over by write() that the operating system still holds for the
        port: not on the line yet. 0 where the port cannot tell (a pseudo-terminal). */
    virtual std::size_t bytesNotYetSent()   { return 0; }

    /** Bytes that may sit beyond what bytesNotYetSent() sees and still have to
        cross the line after the last write (a network server's buffers); the
        wait for the device's answer after a write covers their line time too.
        0 for a local port. */
    virtual std::size_t bytesPossiblyBeyondSight()   { return 0; }

    /** The name the port was opened by ("/dev/ttyUSB0", "COM5"); may be empty. */
    const std::wstring& name() const noexcept   { return portName; }

protected:
    explicit SerialPort (std::wstring openedBy = {}) : portName (std::move (openedBy)) {}
    SerialPort (const SerialPort&) = delete;
    SerialPort& operator= (const SerialPort&) = delete;

private:
    const std::wstring portName;
};

/** Opens the named port ("/dev/ttyUSB0", a link to one, "COM5",
    "rfc2217://host:port", "socket://host:port") exclusively and sets it up for
    the link: the name's scheme picks the transport (serial/PortUrl.h). On failure returns nothing, says why in `error` and
    leaves nothing open. */
std::unique_ptr<SerialPort> openSerialPort (const std::wstring& name, OpenError& error);

} // namespace vx40::serial
