#pragma once

#include <cstdint>

namespace vx40::protocol
{

// The fixed pauses the device needs after the lines and data it is sent. An
// answer is collected after its pause until it is complete; the pauses are
// the least each step takes, whatever the device does. DeviceFileClient makes
// every one of them from here, and counts them (pausedFor) for anyone who
// wants the least time an exchange can take.
namespace pauses
{
    /** After every command line. */
    constexpr uint32_t afterCommandMs = 100;

    /** More after AT+FSOPEN=<name>,1: opening for writing empties the file in flash. */
    constexpr uint32_t openForWritingExtraMs = 250;

    /** Between the CONNECT of a text write and its text: none, the text follows at once. */
    constexpr uint32_t beforeTextMs = 0;

    /** After the text of a text write, before its answer is collected. */
    constexpr uint32_t afterTextMs = afterCommandMs;

    /** After the CONNECT of a binary write, before the data goes out. */
    constexpr uint32_t beforeBinaryDataMs = afterCommandMs;

    /** After the data of a binary write, before its final answer is collected. */
    constexpr uint32_t afterBinaryDataMs = 500;
}

} // namespace vx40::protocol
