/*
 * Gives each fate a fixed text. Two fates share "differs", so the text cannot be turned back into
 * one fate. The report's heldFate and checkedFate compare these strings, so a changed spelling
 * must change there too.
 */
#include "FileFate.h"

namespace vx40::jobs
{

const char* fileFateName (FileFate fate)
{
    switch (fate)
    {
        case FileFate::written:     return "written";
        case FileFate::checked:     return "checked";
        case FileFate::notReached:  return "notReached";
        case FileFate::incomplete:  return "incomplete";
        case FileFate::differs:     return "differs";
        case FileFate::wouldWrite:  return "wouldWrite";
        case FileFate::leftAsIs:    return "leftAsIs";
        case FileFate::read:        return "read";
        case FileFate::same:        return "same";
        case FileFate::holdsOther:  return "differs";
        case FileFate::missing:     return "missing";
        case FileFate::unchanged:   return "unchanged";
    }

    // Reached only by a value outside the enumerators.
    return "notReached";
}

} // namespace vx40::jobs
