#pragma once

#include <juce_core/juce_core.h>

#include <string>

/**
    The phone-number list as the editor shows it, from the answer to a text
    read ("\r\nCONNECT <n>\r\n" + n bytes of file + "\r\nOK\r\n").

    The text is the n bytes the CONNECT line announces, whatever they hold (a
    comment such as "# OK to call after 9" is part of the list). Without a
    count, it is the lines between the CONNECT line and the last line that is
    exactly "OK". White space around the text is trimmed, every CR LF and lone
    CR becomes LF, and the text ends with one LF. No CONNECT line: "\n".
*/
juce::String extractFileText (const std::string& answer);
