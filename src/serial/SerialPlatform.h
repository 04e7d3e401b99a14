#pragma once

// The one seam between the serial code and the operating system.
//
// Everything above this header (SerialPortDriver, the AT command exchange,
// the user interface) is the same on every platform. Each operating system
// provides one implementation of these functions:
//   serial/posix/    termios, flock, poll, nanosleep, sysfs
//   serial/windows/  CreateFileW, DCB, COMMTIMEOUTS, ReadFile/WriteFile, SetupAPI
//
// The functions mirror the Win32 communications calls the driver is written
// against, so that both implementations keep the same meaning.

#include "PortInfo.h"
#include "PortMap.h"

#include <cstdint>
#include <string>

namespace serialplatform
{

/** An open port. Opaque: each implementation defines its own struct. */
struct NativePort;
using PortHandle = NativePort*;
constexpr PortHandle invalidHandle = nullptr;

enum class OpenResult
{
    ok,
    notFound,   // the named port does not exist
    failed      // any other reason: busy, no permission, not a serial port, no name...
};

/** Opens the named port for exclusive reading and writing (no other process,
    and no second driver in this one, can open it while it is held).
    A null or empty name never names a port. On failure `handle` is invalidHandle
    and nothing is left open. */
OpenResult openPort (const wchar_t* name, PortHandle& handle);

/** Releases the port (and its exclusive claim) so that it can be opened again. */
void closePort (PortHandle handle);

/** The line settings the driver reads, changes and applies as a whole. */
struct CommState
{
    uint32_t baudRate = 0;
    uint8_t  byteSize = 8;      // data bits per character, 5..8
    uint8_t  stopBits = 0;      // 0 = one stop bit, 2 = two (Win32's ONESTOPBIT / TWOSTOPBITS)
    uint8_t  parity   = 0;      // 0 none, 1 odd, 2 even, 3 mark, 4 space (Win32's codes)
    bool     outxCtsFlow = false;   // output paused while CTS is low (hardware flow control)
    bool     outxDsrFlow = false;   // output paused while DSR is low
};

/** Reads the port's current line settings. False when the port does not answer. */
bool getCommState (PortHandle handle, CommState& state);

/** Applies the line settings whole. The port is always put into raw binary mode:
    no echo, no line-end translation, no signal characters, no XON/XOFF handling
    of data bytes, receiver on, modem control lines ignored. */
bool setCommState (PortHandle handle, const CommState& state);

/** The platform's code for the last failure (errno, GetLastError). */
uint32_t lastErrorCode();

/** Win32's COMMTIMEOUTS, with its documented meaning. The driver sets
    readInterval = MAXDWORD and both read totals to 0: a read returns at once
    with what has arrived. A write of n bytes may take at most
    writeTotalMultiplier * n + writeTotalConstant milliseconds. */
struct CommTimeouts
{
    uint32_t readIntervalTimeout = 0;
    uint32_t readTotalTimeoutMultiplier = 0;
    uint32_t readTotalTimeoutConstant = 0;
    uint32_t writeTotalTimeoutMultiplier = 0;
    uint32_t writeTotalTimeoutConstant = 0;
};

constexpr uint32_t maxDword = 0xFFFFFFFFu;

bool getCommTimeouts (PortHandle handle, CommTimeouts& timeouts);
bool setCommTimeouts (PortHandle handle, const CommTimeouts& timeouts);

/** Asserts DTR. True when the line was set. */
bool setDtr (PortHandle handle);

/** Reads up to `count` bytes under the time-outs in force (with the driver's
    settings: at once, what has arrived). `bytesRead` may be 0 when nothing is
    queued. Returns false when the port failed or is gone (a hung-up line,
    an unplugged adapter). */
bool readPort (PortHandle handle, void* buffer, uint32_t count, uint32_t& bytesRead);

/** Writes `count` bytes under the write time-outs in force: returns when every
    byte has been handed over, or when the time-out has passed (then
    bytesWritten < count). False when the port failed or is gone. */
bool writePort (PortHandle handle, const void* data, uint32_t count, uint32_t& bytesWritten);

enum class WaitResult
{
    dataReady,  // at least one byte can be read now
    timedOut,   // nothing arrived within the time
    gone        // the line is closed or failed: no data will ever come
};

/** Blocks (without spinning) until input arrives, the time passes, or the
    line goes away. */
WaitResult waitForInput (PortHandle handle, uint32_t timeoutMs);

/** Like waitForInput, but lets `count` bytes gather first: a line at 115200
    baud brings a few bytes at a time, and a reader woken for each of them
    would spend its time waking. Returns dataReady as soon as `count` bytes are
    queued, or when the time passes with some (fewer) queued; timedOut when
    none came; gone at once when the line goes and nothing is left to read. */
WaitResult waitForBytes (PortHandle handle, uint32_t count, uint32_t timeoutMs);

/** Throws away whatever has arrived and not been read yet (a late answer to
    an earlier command, an unsolicited line). False when the port is gone. */
bool discardInput (PortHandle handle);

/** Sleeps the calling thread for the given number of milliseconds. */
void sleepMs (uint32_t milliseconds);

/** The serial ports present now, in display-name order, every name different.
    Never throws; an empty list when none is found. */
PortList listPortInfos();

/** Where tools put links to ports without hardware (the device simulator's
    pseudo-terminal); empty where there is no such place. */
std::string virtualPortDirectory();

/** The same as display name -> port name (one implementation above the platforms). */
PortMap listPorts();

} // namespace serialplatform
