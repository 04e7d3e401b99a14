/*
 * Runs one serial port on top of the serialplatform functions, at 115200 baud without flow
 * control. Opening goes step by step through handle, line settings and time-outs; a failing step
 * closes the handle and throws a message as const char*. Opening, closing and the transfers take
 * portMutex, and the transfers return false unless isOpen is set, which happens only once opening
 * has gone through.
 */
#include "SerialPortDriver.h"

#include <protocol/DevicePauses.h>

#include <iostream>

namespace sp = serialplatform;

namespace
{
    constexpr uint32_t linkBaudRate = 115200;
    constexpr uint32_t readBufferSize = 1024;

    const char* const portMissingMessage    = "[ERROR]:Specified port does not exist";
    const char* const portOpenFailedMessage = "[ERROR]:Error opening serial port";
    const char* const getCommStateMessage   = "[ERROR]:error getting comm state";
    const char* const setCommStateMessage   = "[ERROR]: error setting comm state. \n\t"
                                              "One of these parameters couldn't be set: "
                                              "{BaudRate, ByteSize, StopBits, Parity, fOutxCtsFlow, fOutxDsrFlow}";
    const char* const getTimeoutsMessage    = "[ERROR]: error getting timeouts";
    const char* const setTimeoutsMessage    = "[ERROR]: error setting timeouts";
}

SerialPortDriver::SerialPortDriver (const wchar_t* portName)
    : maxReadSize (1022),
      lineTerminator { 0x0D, 0x0A },
      commandDelayMs (static_cast<int32_t> (devicepauses::afterCommandMs))
{
    try
    {
        openPort (portName, LineSettings { 8, 0, 0, false });
    }
    catch (const char*)
    {
        // The destructor does not run when a constructor throws, so the port is closed here.
        // openPort() has released its lock by then, so closePort() can take it.
        closePort();
        throw;
    }
}

SerialPortDriver::~SerialPortDriver()
{
    closePort();
}

void SerialPortDriver::openPort (const wchar_t* portName, LineSettings settings)
{
    // Held for the whole opening. Code under this lock must use closePortLocked(), since
    // closePort() would lock the same non-recursive mutex again.
    std::lock_guard<std::mutex> lock (portMutex);

    if (portHandle != sp::invalidHandle)
        closePortLocked();

    switch (sp::openPort (portName, portHandle))
    {
        case sp::OpenResult::ok:        break;
        case sp::OpenResult::notFound:  closePortLocked(); throw portMissingMessage;
        case sp::OpenResult::failed:    closePortLocked(); throw portOpenFailedMessage;
    }

    // Every field of the state is overwritten below, so this read serves to find out whether the
    // port answers at all.
    sp::CommState state;
    if (! sp::getCommState (portHandle, state))
    {
        closePortLocked();
        throw getCommStateMessage;
    }

    state.baudRate = linkBaudRate;
    state.byteSize = settings.byteSize;
    // Only 2 selects two stop bits; any other value, 1 included, becomes 0, the code for one.
    state.stopBits = settings.stopBits == 2 ? 2 : 0;
    state.parity = settings.parity;
    state.outxCtsFlow = false;
    state.outxDsrFlow = false;

    if (! sp::setCommState (portHandle, state))
    {
        // Printed before closing, as the close may replace the last error code.
        std::cout << sp::lastErrorCode() << std::endl;
        closePortLocked();
        throw setCommStateMessage;
    }

    try
    {
        setTimeouts (0, 0);
    }
    catch (const char*)
    {
        closePortLocked();
        throw;
    }

    if (settings.setDtr)
        std::cout << "[INFO]: Setting DTR pin status: " << (sp::setDtr (portHandle) ? 1 : 0) << std::endl;

    isOpen = true;
}

void SerialPortDriver::closePort()
{
    std::lock_guard<std::mutex> lock (portMutex);
    closePortLocked();
}

// Expects portMutex to be held. Resetting the handle makes a repeated call harmless, which the
// failure paths rely on: the constructor closes again after openPort() has already done so.
void SerialPortDriver::closePortLocked()
{
    isOpen = false;

    if (portHandle != sp::invalidHandle)
        sp::closePort (portHandle);

    portHandle = sp::invalidHandle;
}

// Both arguments are ignored, so setTimeout (500) applies the same fixed values as opening does.
// Failure is thrown, not returned. openPort() calls this with portMutex held, so it must not lock
// it.
bool SerialPortDriver::setTimeouts (int32_t, int32_t)
{
    // Reads return at once with whatever has arrived; a write of n bytes may
    // take n + 2 ms. The exchange paces the device with its own pauses.
    sp::CommTimeouts timeouts;
    if (! sp::getCommTimeouts (portHandle, timeouts))
        throw getTimeoutsMessage;

    timeouts.readIntervalTimeout = sp::maxDword;
    timeouts.readTotalTimeoutMultiplier = 0;
    timeouts.readTotalTimeoutConstant = 0;
    timeouts.writeTotalTimeoutMultiplier = 1;
    timeouts.writeTotalTimeoutConstant = 2;

    if (! sp::setCommTimeouts (portHandle, timeouts))
        throw setTimeoutsMessage;

    return true;
}

bool SerialPortDriver::setTimeout (int32_t timeout)
{
    return setTimeouts (timeout, timeout);
}

void SerialPortDriver::getTimeouts (int32_t& readTotalMultiplier, int32_t& readTotalConstant)
{
    sp::CommTimeouts timeouts;
    if (! sp::getCommTimeouts (portHandle, timeouts))
        throw getTimeoutsMessage;

    readTotalMultiplier = static_cast<int32_t> (timeouts.readTotalTimeoutMultiplier);
    readTotalConstant = static_cast<int32_t> (timeouts.readTotalTimeoutConstant);
}

bool SerialPortDriver::writeString (const std::string& bytes)
{
    return writeBytes (bytes.data(), static_cast<uint32_t> (bytes.size()));
}

bool SerialPortDriver::readString (std::string& bytes)
{
    std::lock_guard<std::mutex> lock (portMutex);

    if (! isOpen || portHandle == sp::invalidHandle)
        return false;

    bytes.clear();
    char buffer[readBufferSize];

    // Gathers input until nothing more is queued, a read fails or maxReadSize is reached. With a
    // limit of 1022, a first read of 1000 bytes leaves at most 22 for the next. Bytes received
    // before a failure still count as success.
    while (bytes.size() < maxReadSize)
    {
        const auto wanted = std::min<uint32_t> (maxReadSize - static_cast<uint32_t> (bytes.size()), readBufferSize);
        uint32_t received = 0;

        if (! sp::readPort (portHandle, buffer, wanted, received) || received == 0)
            break;

        bytes.append (buffer, received);
    }

    return ! bytes.empty();
}

bool SerialPortDriver::writeBytes (const void* data, uint32_t count)
{
    std::lock_guard<std::mutex> lock (portMutex);

    if (! isOpen || portHandle == sp::invalidHandle)
        return false;

    uint32_t written = 0;
    // A write cut short by its time-out also returns false, although part of the data may have
    // been handed over.
    return sp::writePort (portHandle, data, count, written) && written == count;
}

bool SerialPortDriver::readBytes (void* buffer, uint32_t count)
{
    std::lock_guard<std::mutex> lock (portMutex);

    if (! isOpen || portHandle == sp::invalidHandle)
        return false;

    uint32_t received = 0;
    // Reads do not wait, so this succeeds only when all `count` bytes have already arrived. With
    // fewer it returns false, and those bytes are in `buffer`, no longer queued.
    return sp::readPort (portHandle, buffer, count, received) && received == count;
}

PortMap SerialPortDriver::listPorts()
{
    return sp::listPorts();
}
