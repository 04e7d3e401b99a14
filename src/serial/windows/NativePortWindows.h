#pragma once

// What an open port is on Windows: the handle from CreateFileW, plus the line
// settings last read from it, so that applying new settings changes only the
// fields the driver sets and hands every other DCB field back as the port
// reported it (DTR/RTS control, XON/XOFF, special characters).
//
// Only the Windows seam and its tests include this header.

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "serial/SerialPlatform.h"

namespace serialplatform
{

struct NativePort
{
    HANDLE handle = INVALID_HANDLE_VALUE;

    DCB lastReadState {};         // valid when hasReadState
    bool hasReadState = false;
};

} // namespace serialplatform
