#pragma once

// An open port and the device-file client on it, as a job has them, for tests
// that talk to a device (the simulator, a scripted device) directly.

#include <protocol/DeviceFileClient.h>
#include <serial/SerialPort.h>

#include <memory>
#include <stdexcept>
#include <string>

class DeviceConnection
{
public:
    explicit DeviceConnection (const std::wstring& portName)
        : port (open (portName)), client (*port)
    {
    }

    DeviceFileClient* operator->()   { return &client; }
    DeviceFileClient& operator*()    { return client; }

private:
    static std::unique_ptr<SerialPort> open (const std::wstring& portName)
    {
        OpenError error;
        auto port = openSerialPort (portName, error);

        if (port == nullptr)
            throw std::runtime_error ("the test's port did not open: " + describeOpenError (error));

        return port;
    }

    std::unique_ptr<SerialPort> port;
    DeviceFileClient client;
};
