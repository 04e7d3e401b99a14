#pragma once

#include "PortMap.h"
#include "SerialPlatform.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace juce { class MemoryBlock; }

/** Line settings applied when the port is opened. The baud rate is always 115200. */
struct LineSettings
{
    uint8_t byteSize;   // data bits
    uint8_t stopBits;   // 2 selects two stop bits; anything else one
    uint8_t parity;     // 0 = none
    bool    setDtr;     // assert DTR after configuring (and print the result)
};

/**
    One serial port, held for the length of one device operation.

    The constructor opens the port exclusively and configures it for the VX40
    link (115200 baud, 8N1, no hardware output flow control, reads that return
    at once); when that fails it throws a `const char*` message beginning with
    "[ERROR]" and nothing stays open. The destructor closes the port.

    The byte-level operations never throw for I/O: they return false. The AT
    file commands of the device (open, read, write, close a device file) are
    members too; see protocol/.

    Every access to the port handle holds `portMutex`.
*/
class SerialPortDriver
{
public:
    /** Opens and configures the port; `portName` may be null (no port selected). */
    explicit SerialPortDriver (const wchar_t* portName);

    virtual bool setTimeouts (int32_t readMultiplier, int32_t readConstant);
    virtual bool setTimeout (int32_t timeout);
    virtual void getTimeouts (int32_t& readTotalMultiplier, int32_t& readTotalConstant);

    virtual ~SerialPortDriver();

    /** True when every byte was written within the write time-out. */
    virtual bool writeString (const std::string& bytes);
    /** Replaces `bytes` with what has arrived, at most maxReadSize bytes; true when any arrived.
        Leaves `bytes` untouched when the port is not open. */
    virtual bool readString (std::string& bytes);
    /** True when all `count` bytes were written within the write time-out. */
    virtual bool writeBytes (const void* data, uint32_t count);
    /** One read without waiting: true only when `count` bytes had already arrived. */
    virtual bool readBytes (void* buffer, uint32_t count);

    void closePort();

    //==========================================================================
    // The AT command exchange and the device file operations (protocol/).
    //
    // Every command first throws away whatever is still queued from the device,
    // so that only what follows a command is taken for its answer. After the
    // command's pause, its answer is collected until its final result ("OK" or
    // "ERROR" on a line of its own) has arrived: the first byte within a second,
    // the rest within two seconds after it; file data at the line rate.

    /** The next line received, without its CR LF; what has arrived when no full line is queued. */
    std::string readLine();

    /** The device's handle for the opened file, or -1. Throws std::out_of_range for a
        handle too large for an int. */
    int  openFile (const std::string& fileName, bool forWriting);
    /** Reads a text file: true only when the complete answer (the "CONNECT <n>" line,
        the announced bytes and the final "OK") has arrived. */
    bool readFile (int handle, std::string& answer);
    /** Reads a binary file into `destination`: true when every announced byte and the
        final "OK" arrived. Throws std::out_of_range for a count too large for an int. */
    bool readFileData (int handle, juce::MemoryBlock& destination);
    /** Writes a text file: true when the device acknowledged it with "OK". */
    bool writeFile (int handle, const std::string& text, std::string& answer);
    /** Writes a binary file: true when every byte went out and the device acknowledged it. */
    bool writeFileData (int handle, const void* data, uint32_t count, std::string& answer);
    bool closeFile (int handle, std::string& answer);
    bool closeFile (int handle);

    /** Why the last read or write of a device file failed. */
    enum class TransferProblem
    {
        none,
        failed,      // no answer, a refusal, a cut or garbled answer
        tooLarge,    // the device announced more than maxTransferBytes
        cancelled    // the monitor's cancel flag was set
    };

    TransferProblem lastTransferProblem() const noexcept   { return transferProblem; }

    /** Watches the data of the reads and writes that follow: progress (bytes moved of
        bytes expected; 0 expected when the device did not say) and a flag that
        ends a read between chunks. */
    struct TransferMonitor
    {
        std::function<void (uint64_t done, uint64_t expected)> onProgress;
        const std::atomic<bool>* cancelRequested = nullptr;
    };

    void setTransferMonitor (TransferMonitor monitor)   { transferMonitor = std::move (monitor); }

    /** The serial ports present now, display name -> port name. */
    static PortMap listPorts();

    /** Time the device file commands wait after a command line before reading the answer. */
    int32_t getCommandDelayMs() const noexcept   { return commandDelayMs; }

private:
    void openPort (const wchar_t* portName, LineSettings settings);
    void closePortLocked();

    // Exchange helpers (protocol/CommandExchange.cpp)
    enum class Collected { complete, timedOut, lineGone, cancelled, overflow };

    /** Throws away what is queued, writes the command line and pauses for the device. */
    void sendCommand (const std::string& line, uint32_t extraPauseMs = 0);
    serialplatform::WaitResult waitForInput (uint32_t timeoutMs);
    serialplatform::WaitResult waitForBytes (uint32_t count, uint32_t timeoutMs);
    /** Takes what has arrived (up to `room` bytes) into `destination`; false when the line is gone. */
    bool takeArrived (char* destination, uint32_t room, uint32_t& received);
    /** Appends what arrives to `answer` until isComplete(answer) says so. Nothing at
        all within firstByteMs, or no completion within completeMs after the first
        byte (or nothing new for idleMs), is a time-out; a hang-up ends it at once. */
    Collected collectAnswer (std::string& answer, const std::function<bool (const std::string&)>& isComplete,
                             uint32_t firstByteMs, uint32_t completeMs, uint32_t idleMs);
    /** Fills `destination` with exactly `count` bytes as they arrive, reporting progress
        from `doneBefore` of `expected`. */
    Collected readData (char* destination, uint64_t count, uint32_t totalMs, uint32_t idleMs,
                        uint64_t doneBefore, uint64_t expected);
    /** Hands `count` bytes to the port in pieces, reporting progress. */
    bool writeData (const char* data, uint64_t count);
    void reportProgress (uint64_t done, uint64_t expected, bool force);
    bool cancelRequested() const;
    bool fail (TransferProblem problem);

    std::mutex portMutex;
    serialplatform::PortHandle portHandle = serialplatform::invalidHandle;
    std::atomic<bool> isOpen { false };
    uint32_t maxReadSize;
    std::vector<uint8_t> lineTerminator;
    int32_t commandDelayMs;
    TransferProblem transferProblem = TransferProblem::none;
    TransferMonitor transferMonitor;
    std::chrono::steady_clock::time_point lastProgressReport;

    SerialPortDriver (const SerialPortDriver&) = delete;
    SerialPortDriver& operator= (const SerialPortDriver&) = delete;
};
