#include "DeviceFaults.h"

#include <cctype>

namespace vx40::sim
{

namespace
{

struct FaultRow
{
    Fault fault;
    const char* name;
    void (*switchOn) (FaultSettings&);
};

// One row per fault: its name and what it changes. The handle and count of
// hugeHandle and hugeCount are one past the largest int, which a reader that
// keeps them in an int gets wrong.
constexpr FaultRow faultTable[] = {
    { Fault::none, "none", [] (FaultSettings&) {} },
    { Fault::silent, "silent", [] (FaultSettings& s) { s.ignoresCommands = true; } },
    { Fault::openError, "openError", [] (FaultSettings& s) { s.refusesOpen = true; } },
    { Fault::readError, "readError", [] (FaultSettings& s) { s.refusesRead = true; } },
    { Fault::writeError, "writeError", [] (FaultSettings& s) { s.refusesWrite = true; } },
    { Fault::handleZero, "handleZero", [] (FaultSettings& s) { s.handleWithoutOpening = "0"; } },
    { Fault::hugeHandle, "hugeHandle", [] (FaultSettings& s) { s.handleWithoutOpening = "2147483648"; } },
    { Fault::hugeCount, "hugeCount", [] (FaultSettings& s) { s.countWithoutData = "2147483648"; } },
    { Fault::shortData, "shortData", [] (FaultSettings& s) { s.sendsHalfTheData = true; } },
    { Fault::noConnectOnWrite, "noConnectOnWrite", [] (FaultSettings& s) { s.okWithoutConnect = true; } },
    { Fault::errorAfterData, "errorAfterData", [] (FaultSettings& s) { s.refusesAfterData = true; } },
    { Fault::lateAnswers, "lateAnswers", [] (FaultSettings& s) { s.lateAnswers = true; } },
    { Fault::noiseLines, "noiseLines", [] (FaultSettings& s) { s.noiseBeforeAnswers = true; } },
    { Fault::dropMidTransfer, "dropMidTransfer", [] (FaultSettings& s) { s.dropsLineHalfway = true; } },
    { Fault::lateOpenResult, "lateOpenResult", [] (FaultSettings& s) { s.lateOpenOk = true; } },
    { Fault::lateConnect, "lateConnect", [] (FaultSettings& s) { s.lateConnect = true; } },
    { Fault::strayLine, "strayLine", [] (FaultSettings& s) { s.strayLineFirst = true; } },
    { Fault::storesOtherBytes, "storesOtherBytes", [] (FaultSettings& s) { s.storesOtherBytes = true; } },
    { Fault::noFinalOk, "noFinalOk", [] (FaultSettings& s) { s.noOkAfterData = true; } },
    { Fault::errorAfterReadData, "errorAfterReadData", [] (FaultSettings& s) { s.lateErrorAfterData = true; } },
    { Fault::echo, "echo", [] (FaultSettings& s) { s.echoesLines = true; } },
    { Fault::connectWithoutCount, "connectWithoutCount", [] (FaultSettings& s) { s.connectWithoutCount = true; } },
    { Fault::identityError, "identityError", [] (FaultSettings& s) { s.refusesIdentity = true; } },
};

std::string foldName (const std::string& name)
{
    std::string folded;
    for (char c : name)
        if (c != '-' && c != '_')
            folded += static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    return folded;
}

} // namespace

FaultSettings faultSettings (Fault fault)
{
    FaultSettings settings;
    for (const auto& row : faultTable)
        if (row.fault == fault)
            row.switchOn (settings);
    return settings;
}

const std::vector<Fault>& allFaults()
{
    static const std::vector<Fault> faults = [] {
        std::vector<Fault> list;
        for (const auto& row : faultTable)
            list.push_back (row.fault);
        return list;
    }();
    return faults;
}

const char* faultName (Fault fault)
{
    for (const auto& row : faultTable)
        if (row.fault == fault)
            return row.name;
    return "unknown";
}

std::optional<Fault> faultFromName (const std::string& name)
{
    const auto folded = foldName (name);
    for (const auto& row : faultTable)
        if (foldName (row.name) == folded)
            return row.fault;
    return std::nullopt;
}

} // namespace vx40::sim
