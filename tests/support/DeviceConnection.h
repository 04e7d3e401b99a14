#pragma once

// An open port and the device-file client on it, as a job has them, for tests
// that talk to a device (the simulator, a scripted device) directly.

#include <protocol/DeviceFileClient.h>
#include <serial/SerialPort.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace vx40::test
{

class DeviceConnection
{
public:
    explicit DeviceConnection (const std::wstring& portName)
        : port (open (portName)), client (*port)
    {
    }

    protocol::DeviceFileClient* operator->()   { return &client; }
    protocol::DeviceFileClient& operator*()    { return client; }

private:
    static std::unique_ptr<serial::SerialPort> open (const std::wstring& portName)
    {
        serial::OpenError error;
        auto port = serial::openSerialPort (portName, error);

        if (port == nullptr)
            throw std::runtime_error ("the test's port did not open: " + serial::describeOpenError (error));

        return port;
    }

    std::unique_ptr<serial::SerialPort> port;
    protocol::DeviceFileClient client;
};

} // namespace vx40::test
