#pragma once

// Text for groff's man macros, from the help texts the programs print: the
// same words, with roff's special characters escaped.

#include <string>
#include <vector>

namespace vx40::manual
{

/** One line of running text: backslashes and hyphens escaped (a hyphen is
    typed as a minus sign, so that options can be copied from the page),
    an ellipsis as three dots and other non-ASCII characters named, a leading '.' or '\'' kept from being a request. */
std::string roffLine (const std::string& text);

/** A stretch of help text as paragraphs: a blank line starts a new one;
    lines indented by two blanks (examples, tables) stay as they are, set
    apart; the other lines are filled. */
std::string roffParagraphs (const std::string& helpText);

/** An option's entry as the help prints it: the option with its value, and
    what it does (the help's continuation lines joined). */
struct HelpEntry
{
    std::string term;         // "-o, --output FILE|FOLDER/|-"
    std::string description;
};

/** The entries of an options list ("  --name VALUE  text" lines and their
    indented continuations), in their order. */
std::vector<HelpEntry> helpEntries (const std::string& optionLines);

/** The entries as tagged paragraphs (.TP), the terms in bold. */
std::string roffEntries (const std::vector<HelpEntry>& entries);

/** Blanks and line ends folded into single blanks, none at either end. */
std::string oneLine (const std::string& text);

} // namespace vx40::manual
