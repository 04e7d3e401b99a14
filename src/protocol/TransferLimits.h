#pragma once

#include <chrono>
#include <cstddef>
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

/** The most an answer to a command holds, its stray lines before it
    included: an open's handle, a CONNECT line, an information line, a final
    result. The device's answers are a few dozen bytes; more is a device
    that does not stop, and its answer ends there (answerTooLong). A file's
    data is not an answer: it is counted by its CONNECT. */
constexpr std::size_t maxAnswerBytes = 4 * 1024;

/** A read's data must keep up with a tenth of the line's rate: in each
    `slowReadWindow` of a read, at least `slowReadWindow` times
    `slowReadFloorBytesPerSecond` bytes (11 520) arrive, or the read ends as
    too slow. At the line's rate 115 200 come in that time; a file that is
    whole sooner is never judged. */
constexpr std::chrono::seconds slowReadWindow { 10 };
constexpr uint64_t slowReadFloorBytesPerSecond = lineBytesPerSecond / 10;

} // namespace vx40::protocol
