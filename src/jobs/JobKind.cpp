/*
 * Maps each job kind to its fixed name and answers two yes-or-no questions about it. A new kind
 * needs a case here and a decision in both questions, which otherwise answer false.
 */
#include "JobKind.h"

namespace vx40::jobs
{

const char* jobKindName (JobKind kind)
{
    switch (kind)
    {
        case JobKind::readList:   return "read-list";
        case JobKind::writeList:  return "write-list";
        case JobKind::writeGong:  return "write-gong";
        case JobKind::saveGong:   return "save-gong";
        case JobKind::readGong:   return "read-gong";
        case JobKind::saveUnit:   return "save-unit";
        case JobKind::applyUnit:  return "apply-unit";
        case JobKind::checkUnit:  return "check-unit";
    }

    // Reached only by a value that is none of the enumerators.
    return "unknown";
}

bool writesDevice (JobKind kind)
{
    return kind == JobKind::writeList || kind == JobKind::writeGong || kind == JobKind::applyUnit;
}

bool movesPhoneList (JobKind kind)
{
    return kind == JobKind::readList || kind == JobKind::writeList;
}

} // namespace vx40::jobs
