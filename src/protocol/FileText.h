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

/** The file's own bytes inside the answer to a text read, exactly as the device
    holds them: the n bytes that "CONNECT <n>" announces (or, without a count,
    the lines up to the last "OK" line). Empty without a CONNECT line. */
std::string fileBytesOfTextRead (const std::string& answer);

/** The editor's text for a phone-number list file's bytes: read as UTF-8 (Latin-1
    when it is not), trimmed, every line end made LF, one LF at the end. */
juce::String phoneListText (const std::string& fileBytes);
