#pragma once

// Every line vx40ctl prints for a person (on standard error, and identify's
// and unit show's text on standard output) leaves through here, made visible
// by jobs::visibleText: a unit's answer, a bundle's field, a port name or a
// path cannot move the cursor, retitle the window or forge a line. Data on
// standard output (a list or a gong read to "-", --json) never comes here.

#include <cstdio>
#include <string>
#include <vector>

namespace vx40::cli
{

/** Writes each of `lines` made visible, each ended by a line break, and
    flushes; false when the stream took less. */
bool tellLines (std::FILE* stream, const std::vector<std::string>& lines);

/** One line: a line break inside it is shown as \n, not obeyed. */
bool tell (std::FILE* stream, const std::string& line);

/** The lines of a text the program composed of lines of its own (a usage
    message, a list of ports), split at its line breaks; a last break ends the
    last line rather than starting an empty one. */
std::vector<std::string> linesOf (const std::string& text);

} // namespace vx40::cli
