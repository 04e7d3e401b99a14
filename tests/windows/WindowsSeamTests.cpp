// The Windows serial seam, function by function, against the simulator's port.
// Where a seam function wraps a Win32 call, the same HANDLE is looked at (or
// prepared) with the plain Win32 call, so that a field that is lost, swapped
// or mistranslated on the way shows up.

#include "WineDetection.h"

#include "serial/windows/NativePortWindows.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace sp = serialplatform;
using namespace vx40test;

namespace
{

class WindowsSeam : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (resetPort (simulatorPort())) << "the simulator's port does not open";
    }

    void TearDown() override
    {
        if (port != sp::invalidHandle)
            sp::closePort (port);

        resetPort (simulatorPort());
    }

    void openSimulatorPort()
    {
        ASSERT_EQ (sp::openPort (simulatorPort().c_str(), port), sp::OpenResult::ok);
        ASSERT_NE (port, sp::invalidHandle);
    }

    /** The link's time-outs: reads return at once. */
    void useLinkTimeouts()
    {
        sp::CommTimeouts timeouts;
        timeouts.readIntervalTimeout = sp::maxDword;
        timeouts.writeTotalTimeoutMultiplier = 1;
        timeouts.writeTotalTimeoutConstant = 2;
        ASSERT_TRUE (sp::setCommTimeouts (port, timeouts));
    }

    sp::PortHandle port = sp::invalidHandle;
};

TEST_F (WindowsSeam, OpenTellsAMissingPortFromOtherFailures)
{
    sp::PortHandle handle = reinterpret_cast<sp::PortHandle> (&handle);   // must be overwritten

    EXPECT_EQ (sp::openPort (nullptr, handle), sp::OpenResult::failed);
    EXPECT_EQ (handle, sp::invalidHandle);

    EXPECT_EQ (sp::openPort (L"", handle), sp::OpenResult::failed);
    EXPECT_EQ (handle, sp::invalidHandle);

    EXPECT_EQ (sp::openPort (L"COM42", handle), sp::OpenResult::notFound);
    EXPECT_EQ (sp::lastErrorCode(), static_cast<uint32_t> (ERROR_FILE_NOT_FOUND));
    EXPECT_EQ (handle, sp::invalidHandle);

    EXPECT_EQ (sp::openPort (L"\\\\.\\COM42", handle), sp::OpenResult::notFound);
    EXPECT_EQ (handle, sp::invalidHandle);

    // The port's own name, and the same name in the device namespace.
    for (const auto& name : { simulatorPort(), L"\\\\.\\" + simulatorPort() })
    {
        SCOPED_TRACE (std::string (name.begin(), name.end()));
        ASSERT_EQ (sp::openPort (name.c_str(), handle), sp::OpenResult::ok);
        ASSERT_NE (handle, sp::invalidHandle);
        sp::closePort (handle);
    }
}

TEST_F (WindowsSeam, AHeldPortIsExclusiveAndFreeAgainAfterClose)
{
    openSimulatorPort();

    sp::PortHandle second = sp::invalidHandle;
    const auto result = sp::openPort (simulatorPort().c_str(), second);

    if (runningUnderWine())
    {
        // Wine lets a second CreateFileW of a held port succeed; only Windows
        // can show the share mode at work.
        std::cout << "[ NOTE     ] under Wine: second open of a held port not checked (Wine allows it)\n";
        if (second != sp::invalidHandle)
            sp::closePort (second);
    }
    else
    {
        EXPECT_EQ (result, sp::OpenResult::failed);
        EXPECT_EQ (second, sp::invalidHandle);
        EXPECT_EQ (sp::lastErrorCode(), static_cast<uint32_t> (ERROR_ACCESS_DENIED));
    }

    sp::closePort (port);
    port = sp::invalidHandle;

    EXPECT_EQ (sp::openPort (simulatorPort().c_str(), second), sp::OpenResult::ok);
    sp::closePort (second);
}

TEST_F (WindowsSeam, CommStateIsTheDcbAndOnlyItsSixFieldsChange)
{
    DCB before {};
    ASSERT_TRUE (unsettlePort (simulatorPort(), before));
    ASSERT_EQ (before.BaudRate, 9600u);
    ASSERT_EQ (before.StopBits, TWOSTOPBITS);
    ASSERT_EQ (before.fOutxCtsFlow, 1u);

    openSimulatorPort();

    sp::CommState state;
    ASSERT_TRUE (sp::getCommState (port, state));
    EXPECT_EQ (state.baudRate, before.BaudRate);
    EXPECT_EQ (state.byteSize, before.ByteSize);
    EXPECT_EQ (state.stopBits, before.StopBits);
    EXPECT_EQ (state.parity, before.Parity);
    EXPECT_TRUE (state.outxCtsFlow);
    EXPECT_EQ (state.outxDsrFlow, before.fOutxDsrFlow != 0);

    state.baudRate = 115200;
    state.byteSize = 8;
    state.stopBits = ONESTOPBIT;
    state.parity = NOPARITY;
    state.outxCtsFlow = false;
    state.outxDsrFlow = false;
    ASSERT_TRUE (sp::setCommState (port, state));

    const DCB after = readDcb (port->handle);
    expectLinkSettingsKeepingTheRest (after, before);

    // And the seam reads back what it applied.
    sp::CommState readBack;
    ASSERT_TRUE (sp::getCommState (port, readBack));
    EXPECT_EQ (readBack.baudRate, 115200u);
    EXPECT_EQ (readBack.stopBits, ONESTOPBIT);
    EXPECT_FALSE (readBack.outxCtsFlow);
}

TEST_F (WindowsSeam, TimeoutsAreTheCommTimeoutsFieldForField)
{
    openSimulatorPort();

    sp::CommTimeouts link;
    link.readIntervalTimeout = sp::maxDword;
    link.readTotalTimeoutMultiplier = 0;
    link.readTotalTimeoutConstant = 0;
    link.writeTotalTimeoutMultiplier = 1;
    link.writeTotalTimeoutConstant = 2;
    ASSERT_TRUE (sp::setCommTimeouts (port, link));

    COMMTIMEOUTS raw {};
    ASSERT_TRUE (::GetCommTimeouts (port->handle, &raw));
    EXPECT_EQ (raw.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ (raw.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ (raw.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ (raw.WriteTotalTimeoutMultiplier, 1u);
    EXPECT_EQ (raw.WriteTotalTimeoutConstant, 2u);

    // Five different values, so that no two fields can be mixed up unseen.
    const COMMTIMEOUTS distinct { 7, 11, 13, 17, 19 };
    ASSERT_TRUE (::SetCommTimeouts (port->handle, const_cast<COMMTIMEOUTS*> (&distinct)));

    sp::CommTimeouts seen;
    ASSERT_TRUE (sp::getCommTimeouts (port, seen));
    EXPECT_EQ (seen.readIntervalTimeout, 7u);
    EXPECT_EQ (seen.readTotalTimeoutMultiplier, 11u);
    EXPECT_EQ (seen.readTotalTimeoutConstant, 13u);
    EXPECT_EQ (seen.writeTotalTimeoutMultiplier, 17u);
    EXPECT_EQ (seen.writeTotalTimeoutConstant, 19u);
}

TEST_F (WindowsSeam, ReadsReturnAtOnceAndTheWaitSeesTheAnswer)
{
    openSimulatorPort();
    useLinkTimeouts();

    // The device says nothing unasked.
    char buffer[64];
    uint32_t received = 99;
    EXPECT_EQ (sp::waitForInput (port, 50), sp::WaitResult::timedOut);
    ASSERT_TRUE (sp::readPort (port, buffer, sizeof (buffer), received));
    EXPECT_EQ (received, 0u);

    const std::string command = "AT\r\n";
    uint32_t written = 0;
    ASSERT_TRUE (sp::writePort (port, command.data(), static_cast<uint32_t> (command.size()), written));
    EXPECT_EQ (written, command.size());

    // Collect the answer: wait, read what is there, until it is complete or
    // nothing more comes (the wait's time-out only keeps a silent device from
    // hanging the suite).
    std::string answer;
    while (answer.size() < 6 && sp::waitForInput (port, 5000) == sp::WaitResult::dataReady)
    {
        ASSERT_TRUE (sp::readPort (port, buffer, sizeof (buffer), received));
        ASSERT_GT (received, 0u) << "waitForInput said data was ready, but none was read";
        answer.append (buffer, received);
    }

    EXPECT_EQ (answer, "\r\nOK\r\n");
}

TEST_F (WindowsSeam, SetDtrReportsTheCallsResult)
{
    openSimulatorPort();

    const bool set = sp::setDtr (port);

    if (runningUnderWine())
    {
        // Wine cannot change modem lines on a pseudo-terminal: the call fails
        // with ERROR_NOT_SUPPORTED, which the seam must pass on as it is.
        std::cout << "[ NOTE     ] under Wine: DTR cannot be set on a pseudo-terminal; checking the failure is reported\n";
        EXPECT_FALSE (set);
        EXPECT_EQ (sp::lastErrorCode(), static_cast<uint32_t> (ERROR_NOT_SUPPORTED));
    }
    else
    {
        EXPECT_TRUE (set);
    }
}

TEST (WindowsSeamWithoutPort, CallsOnNoPortFailWithoutTouchingAnything)
{
    sp::CommState state;
    sp::CommTimeouts timeouts;
    char byte = 0;
    uint32_t count = 7;

    EXPECT_FALSE (sp::getCommState (sp::invalidHandle, state));
    EXPECT_FALSE (sp::setCommState (sp::invalidHandle, state));
    EXPECT_FALSE (sp::getCommTimeouts (sp::invalidHandle, timeouts));
    EXPECT_FALSE (sp::setCommTimeouts (sp::invalidHandle, timeouts));
    EXPECT_FALSE (sp::setDtr (sp::invalidHandle));
    EXPECT_FALSE (sp::readPort (sp::invalidHandle, &byte, 1, count));
    EXPECT_EQ (count, 0u);
    count = 7;
    EXPECT_FALSE (sp::writePort (sp::invalidHandle, &byte, 1, count));
    EXPECT_EQ (count, 0u);
    EXPECT_EQ (sp::waitForInput (sp::invalidHandle, 10), sp::WaitResult::gone);
    sp::closePort (sp::invalidHandle);   // nothing to close, nothing happens
}

} // namespace
