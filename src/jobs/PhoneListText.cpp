#include "PhoneListText.h"

namespace vx40::jobs
{

namespace
{
    bool isBlank (char c)         { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
    bool isLineEnd (char c)       { return c == '\n' || c == '\r'; }

    const std::string byteOrderMark = "\xEF\xBB\xBF";
}

bool isEmptyPhoneList (const std::string& bytes)
{
    std::size_t i = bytes.compare (0, byteOrderMark.size(), byteOrderMark) == 0 ? byteOrderMark.size() : 0;

    while (i < bytes.size())
    {
        while (i < bytes.size() && isBlank (bytes[i]))
            ++i;

        if (i == bytes.size())
            break;

        // Anything but a comment or the line's end is a number (or something
        // the device takes as one).
        if (bytes[i] == '#')
        {
            while (i < bytes.size() && ! isLineEnd (bytes[i]))
                ++i;
        }
        else if (! isLineEnd (bytes[i]))
        {
            return false;
        }

        while (i < bytes.size() && isLineEnd (bytes[i]))
            ++i;
    }

    return true;
}

} // namespace vx40::jobs
