#pragma once

// Where the tests run and what they talk to.
//
// The suite runs on Windows and under Wine (.ci/windows-wine.sh). Wine differs
// from Windows in one way that matters here, and only the check that meets it
// looks at runningUnderWine(): a second CreateFileW of a port that is held
// succeeds (Windows refuses it with ERROR_ACCESS_DENIED), so exclusive use
// cannot be checked.
// A Linux pseudo-terminal also always runs 8 data bits without parity, so the
// line checks move the baud rate, the stop bits and the flow control away
// from the link's settings, not the byte size or the parity.

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vx40::test
{

/** Wine's ntdll exports wine_get_version; Windows' does not. */
inline bool runningUnderWine()
{
    const HMODULE ntdll = ::GetModuleHandleW (L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress (ntdll, "wine_get_version") != nullptr;
}

inline std::string environment (const char* name, const char* fallback)
{
    const char* value = std::getenv (name);
    return value != nullptr && value[0] != '\0' ? std::string (value) : std::string (fallback);
}

inline std::wstring widen (const std::string& ascii)
{
    return std::wstring (ascii.begin(), ascii.end());
}

/** The COM port on which the simulator answers, e.g. "COM5". */
inline std::wstring simulatorPort()        { return widen (environment ("VX40_TEST_PORT", "COM5")); }

/** The friendly name under which the port's device is registered. */
inline std::wstring simulatorFriendlyName() { return widen (environment ("VX40_TEST_PORT_FRIENDLY_NAME", "VX40 Simulator (COM5)")); }

/** The simulator's file directory as a Windows path ("Z:" + the Unix path under
    Wine), or empty when the suite was not told where it is. */
inline std::string simulatorFileDirectory()
{
    std::string dir = environment ("VX40_SIM_DIR", "");
    if (! dir.empty() && dir[0] == '/')
        dir = "Z:" + dir;
    return dir;
}

/** Opens the port with the plain Win32 call, as another program would. */
inline HANDLE openRaw (const std::wstring& name)
{
    return ::CreateFileW (name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

inline DCB readDcb (HANDLE h)
{
    DCB dcb {};
    dcb.DCBlength = sizeof (DCB);
    ::GetCommState (h, &dcb);
    return dcb;
}

/** A port in the state the device link starts from: 115200 8N1, raw, no flow control. */
inline bool resetPort (const std::wstring& name)
{
    const HANDLE h = openRaw (name);
    if (h == INVALID_HANDLE_VALUE)
        return false;

    DCB dcb = readDcb (h);
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    const bool ok = ::SetCommState (h, &dcb) != 0 && ::PurgeComm (h, PURGE_RXCLEAR | PURGE_TXCLEAR) != 0;
    ::CloseHandle (h);
    return ok;
}

/** Moves every setting the driver must change away from the link's values, and
    marks settings the driver must keep: slow, two stop bits, CTS flow control,
    XON/XOFF characters other than the usual 0x11/0x13 (their handling stays off,
    so that binary data still passes). Returns the state as the port took it. */
inline bool unsettlePort (const std::wstring& name, DCB& applied)
{
    const HANDLE h = openRaw (name);
    if (h == INVALID_HANDLE_VALUE)
        return false;

    DCB dcb = readDcb (h);
    dcb.BaudRate = 9600;
    dcb.StopBits = TWOSTOPBITS;
    dcb.fOutxCtsFlow = 1;
    dcb.XonChar = 0x12;
    dcb.XoffChar = 0x14;
    dcb.EofChar = 0x1A;
    bool ok = ::SetCommState (h, &dcb) != 0;
    applied = readDcb (h);
    ::CloseHandle (h);
    return ok;
}

/** The line as the device link needs it (115200 8N1, no hardware output flow
    control), with every other DCB field as the port had it in `before`. */
inline void expectLinkSettingsKeepingTheRest (const DCB& after, const DCB& before)
{
    EXPECT_EQ (after.BaudRate, 115200u);
    EXPECT_EQ (after.ByteSize, 8);
    EXPECT_EQ (after.StopBits, ONESTOPBIT);
    EXPECT_EQ (after.Parity, NOPARITY);
    EXPECT_EQ (after.fOutxCtsFlow, 0u);
    EXPECT_EQ (after.fOutxDsrFlow, 0u);

    EXPECT_EQ (after.XonChar, before.XonChar);
    EXPECT_EQ (after.XoffChar, before.XoffChar);
    EXPECT_EQ (after.EofChar, before.EofChar);
    EXPECT_EQ (after.fOutX, before.fOutX);
    EXPECT_EQ (after.fInX, before.fInX);
    EXPECT_EQ (after.fDtrControl, before.fDtrControl);
    EXPECT_EQ (after.fRtsControl, before.fRtsControl);
    EXPECT_EQ (after.fBinary, before.fBinary);
}

} // namespace vx40::test
