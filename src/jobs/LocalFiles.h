#pragma once

// Local files a job reads or replaces: only regular files. A FIFO would block
// the reader until someone writes to it, a device such as /dev/zero never
// ends, a directory has no bytes; none of them is a gong.

#include <cstdint>
#include <string>

namespace vx40jobs
{

enum class LocalRead { ok, notRegular, tooLarge, failed };

/** Reads the whole regular file at `utf8Path` into `bytes`, refusing anything that
    is not a regular file, or larger than `maxBytes`, before a byte is read. */
LocalRead readRegularFile (const std::string& utf8Path, uint64_t maxBytes, std::string& bytes);

/** True when `utf8Path` is a regular file or does not exist yet: a place a file may be
    written to. */
bool isReplaceableFile (const std::string& utf8Path);

} // namespace vx40jobs
