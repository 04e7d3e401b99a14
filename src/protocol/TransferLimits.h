#pragma once

#include <cstdint>

namespace vx40::protocol
{

/** The largest file that is moved to or from the device. The device's own
    files are far smaller (a phone list of a few KB, gongs of some hundred KB);
    an announced size above this is a garbled or hostile answer, and a local
    file above it is not a gong. Checked before anything is allocated or sent. */
constexpr uint64_t maxTransferBytes = 64ull * 1024 * 1024;

/** 115200 baud, 8N1: ten bits on the line for every byte. */
constexpr uint64_t lineBytesPerSecond = 11520;

} // namespace vx40::protocol
