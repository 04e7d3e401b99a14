#pragma once

#include <string>

namespace vx40::protocol
{

/**
    The phone-number list's text (UTF-8), from the list file's bytes as the
    device holds them: read as UTF-8 (as Latin-1 when the bytes are not
    UTF-8, rather than lose the list), up to a zero byte, white space around the
    text trimmed, every CR LF and lone CR made LF, and one LF at the end.
*/
std::string extractFileText (const std::string& fileBytes);

} // namespace vx40::protocol
