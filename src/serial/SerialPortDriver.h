#pragma once

#include "PortMap.h"
#include "SerialPlatform.h"

#include <atomic>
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

    /** The next line received, without its CR LF; what has arrived when no full line is queued. */
    std::string readLine();

    /** The device's handle for the opened file, or -1. Throws std::out_of_range for a
        handle too large for an int. */
    int  openFile (const std::string& fileName, bool forWriting);
    /** Reads a text file: true only when the complete answer (the "CONNECT <n>" line,
        the announced bytes and the final "OK") has arrived. */
    bool readFile (int handle, std::string& answer);
    /** Reads a binary file into `destination`: true when every announced byte arrived. */
    bool readFileData (int handle, juce::MemoryBlock& destination);
    /** Writes a text file: true when the device acknowledged it with "OK". */
    bool writeFile (int handle, const std::string& text, std::string& answer);
    /** Writes a binary file: true when every byte went out and the device acknowledged it. */
    bool writeFileData (int handle, const void* data, uint32_t count, std::string& answer);
    bool closeFile (int handle, std::string& answer);
    bool closeFile (int handle);

    /** The serial ports present now, display name -> port name. */
    static PortMap listPorts();

    /** Time the device file commands wait after a command line before reading the answer. */
    int32_t getCommandDelayMs() const noexcept   { return commandDelayMs; }

private:
    void openPort (const wchar_t* portName, LineSettings settings);
    void closePortLocked();

    // Exchange helpers (protocol/CommandExchange.cpp)
    void sendCommand (const std::string& line);
    serialplatform::WaitResult waitForInput (uint32_t timeoutMs);
    bool readExactly (char* destination, uint32_t count, uint32_t totalTimeoutMs, uint32_t idleTimeoutMs);
    /** Appends what arrives to `answer` until isComplete(answer), until nothing arrives
        for idleTimeoutMs, the total time passes or the line goes. True when complete. */
    bool collectUntil (std::string& answer, uint32_t timeoutMs, uint32_t idleTimeoutMs,
                       const std::function<bool (const std::string&)>& isComplete);

    std::mutex portMutex;
    serialplatform::PortHandle portHandle = serialplatform::invalidHandle;
    std::atomic<bool> isOpen { false };
    uint32_t maxReadSize;
    std::vector<uint8_t> lineTerminator;
    int32_t commandDelayMs;

    SerialPortDriver (const SerialPortDriver&) = delete;
    SerialPortDriver& operator= (const SerialPortDriver&) = delete;
};
