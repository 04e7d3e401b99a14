/*
 * Turns a job's cause into its text name and back, with one switch as the only table. The reverse
 * lookup has no table of its own: it walks the enumerators and asks the switch for each name, so
 * the two directions cannot disagree. Nothing here keeps state.
 */
#include "Cause.h"

namespace vx40::jobs
{

// The pointer is to a string literal: it stays valid for the whole run and must not be freed.
const char* causeName (Cause cause)
{
    // There is no default label, so a compiler that checks switches over enums can warn when a new
    // enumerator has no case here.
    switch (cause)
    {
        case Cause::none:                    return "none";
        case Cause::notFound:                return "notFound";
        case Cause::busy:                    return "busy";
        case Cause::permissionDenied:        return "permissionDenied";
        case Cause::notSerialPort:           return "notSerialPort";
        case Cause::gone:                    return "gone";
        case Cause::invalidPortName:         return "invalidPortName";
        case Cause::hostNotFound:            return "hostNotFound";
        case Cause::connectionRefused:       return "connectionRefused";
        case Cause::connectTimeout:          return "connectTimeout";
        case Cause::notRfc2217:              return "notRfc2217";
        case Cause::settingsRefused:         return "settingsRefused";
        case Cause::telnetOnRawPort:         return "telnetOnRawPort";
        case Cause::noAnswer:                return "noAnswer";
        case Cause::refused:                 return "refused";
        case Cause::noHandle:                return "noHandle";
        case Cause::unusableHandle:          return "unusableHandle";
        case Cause::noConnect:               return "noConnect";
        case Cause::noCount:                 return "noCount";
        case Cause::cut:                     return "cut";
        case Cause::portStalled:             return "portStalled";
        case Cause::otherBytes:              return "otherBytes";
        case Cause::badAnswer:               return "badAnswer";
        case Cause::deviceFileTooLarge:      return "deviceFileTooLarge";
        case Cause::deviceEmpty:             return "deviceEmpty";
        case Cause::modelMismatch:           return "modelMismatch";
        case Cause::modelUnknown:            return "modelUnknown";
        case Cause::bundleRefused:           return "bundleRefused";
        case Cause::noLocalPath:             return "noLocalPath";
        case Cause::localNotAbsolute:        return "localNotAbsolute";
        case Cause::localMissing:            return "localMissing";
        case Cause::localIsFolder:           return "localIsFolder";
        case Cause::localNotAFile:           return "localNotAFile";
        case Cause::localUnreadable:         return "localUnreadable";
        case Cause::localChanged:            return "localChanged";
        case Cause::localEmpty:              return "localEmpty";
        case Cause::notMp3:                  return "notMp3";
        case Cause::tooLarge:                return "tooLarge";
        case Cause::folderMissing:           return "folderMissing";
        case Cause::destinationUnwritable:   return "destinationUnwritable";
        case Cause::invalidFileName:         return "invalidFileName";
        case Cause::wrongUsage:              return "wrongUsage";
        case Cause::cancelled:               return "cancelled";
        case Cause::outOfMemory:             return "outOfMemory";
        case Cause::other:                   return "other";
    }

    // Reached only by a value that matches no case, such as an integer cast to Cause from outside
    // the range; the caller still gets a usable name, not a null pointer.
    return "other";
}

// Compares whole names, case included: "busy" is found on the third pass (none is 0, notFound 1,
// busy 2), while "Busy" is not found. An enumerator placed after other would never be reached by
// the loop.
std::optional<Cause> causeFromName (const std::string& name)
{
    // The enumerators run from none to other without gaps.
    for (auto i = static_cast<int> (Cause::none); i <= static_cast<int> (Cause::other); ++i)
        if (name == causeName (static_cast<Cause> (i)))
            return static_cast<Cause> (i);

    // An unknown name gives nothing rather than Cause::other, so callers can tell it from the real
    // name "other", which the last pass matches.
    return std::nullopt;
}

} // namespace vx40::jobs
