#pragma once

// Text between UTF-8 and the wide strings that port names travel in, in one
// place for every system: wchar_t holds UTF-32 on Linux and UTF-16 on
// Windows, where a character beyond the Basic Multilingual Plane takes two
// code units (a surrogate pair). Paths, sysfs strings, command lines, JSON
// and the job log are UTF-8; the port layer and Windows' own calls take wide
// text. Everything that converts between the two goes through here, so that a
// name typed in names the same file the port list names.

#include <string>
#include <string_view>

namespace vx40::serial::text
{

/** UTF-8 bytes of a wide string. False (and `out` unspecified) when it holds
    something that is no Unicode character (a lone surrogate, a code unit past
    U+10FFFF) or a NUL: such a name can name no file. */
bool wideToUtf8 (const std::wstring& in, std::string& out);

/** UTF-8 bytes of a wide string, for showing it: what is no Unicode character
    becomes U+FFFD, so the rest still reads. */
std::string toUtf8 (const std::wstring& in);

/** The wide string of UTF-8 bytes. A byte that does not start a well-formed
    sequence becomes U+FFFD, so a broken USB string still shows up readably. */
std::wstring utf8ToWide (const std::string& in);

/** True when `bytes` is UTF-8 as RFC 3629 has it: no overlong forms, no
    surrogates, nothing past U+10FFFF, no cut sequence. */
bool isValidUtf8 (std::string_view bytes);

} // namespace vx40::serial::text
