// Windows reports Alt in a key's modifiers whatever went down first: nothing
// to add to them.

#include "Commands.h"

namespace vx40::ui
{

bool isAltKeyHeld()
{
    return false;
}

} // namespace vx40::ui
