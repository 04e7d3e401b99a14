#pragma once

// The ways the simulated VX40 misbehaves, in one place. FaultSettings says
// what the device does differently, one setting per behaviour; each Fault (the
// names vx40-sim --fault and DeviceSimulator::setFault take) is one row of the
// table in DeviceFaults.cpp that switches settings on. DeviceModel reads only
// the settings, never a fault's name, so a new way of misbehaving is a setting
// where the model acts on it and a row in the table.

#include <optional>
#include <string>
#include <vector>

namespace vx40::sim
{

enum class Fault
{
    none,
    silent,            // answers nothing at all (commands have no effect)
    openError,         // AT+FSOPEN answers ERROR
    readError,         // AT+FSREAD answers ERROR
    writeError,        // AT+FSWRITE answers ERROR (no CONNECT, takes no data)
    handleZero,        // AT+FSOPEN answers "+FSOPEN: 0" (nothing is opened)
    hugeHandle,        // AT+FSOPEN answers "+FSOPEN: 2147483648" (nothing is opened)
    hugeCount,         // AT+FSREAD answers only "\r\nCONNECT 2147483648\r\n"
    shortData,         // AT+FSREAD announces n bytes, sends about half, then OK
    noConnectOnWrite,  // AT+FSWRITE answers OK without CONNECT; what follows is read as commands
    errorAfterData,    // AT+FSWRITE takes the data, does not store it, answers ERROR
    lateAnswers,       // every answer is delayed by the answer delay (see setAnswerDelayMs)
    noiseLines,        // unsolicited lines ("RING", "+CREG: 1") before every answer
    dropMidTransfer,   // the line goes away after about half of a read's or write's data
    lateOpenResult,    // AT+FSOPEN sends its "+FSOPEN: <h>" line at once, its OK only after the answer delay
    lateConnect,       // AT+FSREAD starts its "CONNECT <n>" answer only after the answer delay
    strayLine,         // a stray line (default "\r\nOK\r\n") goes out before the answer to every command line
    storesOtherBytes,  // AT+FSWRITE takes the data, stores it with its last byte changed, answers OK
    noFinalOk,         // AT+FSREAD sends "CONNECT <n>" and the n bytes, and no OK after them
    errorAfterReadData, // AT+FSREAD sends "CONNECT <n>" and the n bytes, then ERROR after the answer delay
    echo,              // every command line comes back as received, line end and all, before its answer
    connectWithoutCount, // AT+FSREAD answers "CONNECT" without a count, then the file's bytes and "\r\nOK\r\n"
    identityError      // AT+GMI, AT+GMM, AT+GMR and AT+GSN answer ERROR
};

/** What the device does differently from a VX40 that behaves. All off: it behaves. */
struct FaultSettings
{
    // Every command line.
    bool ignoresCommands = false;        // takes them in (they are logged), does and answers nothing
    bool echoesLines = false;            // each line goes back as it came, line end and all, before its answer
    bool lateAnswers = false;            // every answer waits out the answer delay first
    bool noiseBeforeAnswers = false;     // "\r\nRING\r\n\r\n+CREG: 1\r\n" before every answer
    bool strayLineFirst = false;         // the stray line before the first answer to each command line

    // AT+FSOPEN
    bool refusesOpen = false;
    std::string handleWithoutOpening;    // answered as the handle while nothing is opened (empty: opens)
    bool lateOpenOk = false;             // the handle line at once, its OK after the answer delay

    // AT+FSREAD
    bool refusesRead = false;
    std::string countWithoutData;        // "CONNECT <this>" and nothing more (empty: the real count and data)
    bool lateConnect = false;            // a read that goes ahead starts after the answer delay
    bool connectWithoutCount = false;    // "CONNECT" without its count, then the data and OK
    bool sendsHalfTheData = false;       // n announced, the first n/2 sent, then OK
    bool noOkAfterData = false;
    bool lateErrorAfterData = false;     // ERROR after the answer delay where the OK after the data goes

    // AT+FSREAD and AT+FSWRITE
    bool dropsLineHalfway = false;       // the line goes away after about half of the data

    // AT+FSWRITE
    bool refusesWrite = false;           // no CONNECT, no data taken
    bool okWithoutConnect = false;       // OK, no data taken: what follows is read as commands
    bool refusesAfterData = false;       // takes the data, keeps the old content, answers ERROR
    bool storesOtherBytes = false;       // stores the data with its last byte changed, answers OK
    bool quietWhenDataStops = false;     // write data that stops coming is given up without a word (no Fault sets it)

    // AT+GMI, AT+GMM, AT+GMR, AT+GSN
    bool refusesIdentity = false;
};

/** The settings that `fault` switches on. */
FaultSettings faultSettings (Fault fault);

/** Every fault, in declaration order (Fault::none first). */
const std::vector<Fault>& allFaults();

/** The fault's name as the program's --fault option takes it, e.g. "openError". */
const char* faultName (Fault fault);

/** The fault with that name (case and '-'/'_' ignored), or nothing. */
std::optional<Fault> faultFromName (const std::string& name);

} // namespace vx40::sim
