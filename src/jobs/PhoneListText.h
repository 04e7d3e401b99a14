#pragma once

// What a phone-number list's bytes say before they go to the device, the same
// for the window and vx40ctl.

#include <string>

namespace vx40::jobs
{

/** True when the list holds no number: nothing but blank lines and comment
    lines ("#" first, after blanks if any), also no bytes at all. Written to
    the device, such a list removes every number it holds. Lines end at LF, at
    CR LF or at a lone CR; a UTF-8 byte order mark at the start is no text. */
bool isEmptyPhoneList (const std::string& bytes);

} // namespace vx40::jobs
