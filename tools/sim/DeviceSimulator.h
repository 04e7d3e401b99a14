#pragma once

// vx40-sim: a stand-in for a VX40 device on a pseudo-terminal.
//
// The simulator opens a pseudo-terminal, makes its slave side reachable
// through a symlink (by default <virtual port directory>/VX40_AT_PORT, where
// the configurator's port list finds it) and answers the AT file-system
// commands on it from one background thread:
//
//   AT                      -> "\r\nOK\r\n"
//   AT+FSOPEN=<name>,<mode> -> "\r\n+FSOPEN: <handle>\r\n\r\nOK\r\n"
//                              mode 1 creates/truncates, mode 2 needs the file
//   AT+FSREAD=<handle>      -> "\r\nCONNECT <n>\r\n" <n raw bytes> "\r\nOK\r\n"
//   AT+FSWRITE=<handle>,<n> -> "\r\nCONNECT\r\n", takes n raw bytes, "\r\nOK\r\n"
//   AT+FSCLOSE=<handle>     -> "\r\nOK\r\n"
//   AT+GMI, AT+GMM, AT+GMR, AT+GSN -> "\r\n<value>\r\n\r\nOK\r\n" (maker, model,
//                              firmware, serial number; see SimulatorOptions)
//   anything else, or a failing command -> "\r\nERROR\r\n"
//
// No echo (but see Fault::echo). Files live flat in the directory given in the options. Both
// directions are paced at a line rate (default 11,520 bytes a second, i.e.
// 115200 baud 8N1; 0 = as fast as possible). One fault at a time can be
// switched on to make the device misbehave (DeviceFaults.h); sendUnsolicited()
// puts any bytes on the line in between answers.
//
// What the device answers, and how it misbehaves, is DeviceModel's; this class
// is the line: the pseudo-terminal, its link, the pacing and the waiting, and
// the device's files in a directory.

#include "DeviceModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vx40::sim
{

/** The directory in which the configurator looks for virtual ports:
    "$XDG_RUNTIME_DIR/vx40-ports", or "/tmp/vx40-ports-<uid>" without it. */
std::string virtualPortDirectory();

/** How the simulator runs. What the unit says of itself (maker, model,
    firmware, serialNumber, identityNamed) is the DeviceIdentity it starts from. */
struct SimulatorOptions : DeviceIdentity
{
    std::string fileDirectory;          // device files; created when missing
    std::string linkPath;               // empty: virtualPortDirectory() + "/VX40_AT_PORT"
    uint32_t bytesPerSecond = 11520;    // line rate in both directions; 0 = unpaced
    uint32_t lateAnswerMs = 1500;       // the answer delay at the start (see setAnswerDelayMs)
    uint32_t dataTimeoutMs = 3000;      // write data that stops this long -> ERROR
    Fault fault = Fault::none;
    std::string logFile;                // when set, every command line is appended here too
};

class DeviceSimulator
{
public:
    /** Opens the pseudo-terminal, creates the link and starts serving.
        For the default link, the virtual-port directory is made with mode
        0700, or tightened to 0700 when it is there and ours; one that is a
        symlink, not a directory, or another user's is refused, as another
        user could have made it to plant links of their own (the
        configurator would not list it either).
        Throws std::runtime_error when any of that fails. */
    explicit DeviceSimulator (SimulatorOptions options);

    /** Stops serving, closes the line and removes the link. */
    ~DeviceSimulator();

    DeviceSimulator (const DeviceSimulator&) = delete;
    DeviceSimulator& operator= (const DeviceSimulator&) = delete;

    /** The symlink through which the port is opened. */
    std::string linkPath() const;

    /** The pseudo-terminal the link points at, e.g. "/dev/pts/4". */
    std::string slavePath() const;

    /** Every command line received so far, without its line end, in order.
        The data bytes of a write are not command lines. */
    std::vector<std::string> commandLog() const;
    void clearLog();

    /** How many device files are open (opened and not yet closed). */
    int openFileCount() const;

    void setFault (Fault fault);
    Fault fault() const;

    /** The delay of Fault::lateAnswers, Fault::lateOpenResult,
        Fault::lateConnect and Fault::errorAfterReadData, from the next delayed
        answer on. Starts as SimulatorOptions::lateAnswerMs. */
    void setAnswerDelayMs (uint32_t milliseconds);
    uint32_t answerDelayMs() const;

    /** The bytes Fault::strayLine sends before each answer to a command line,
        as they go on the line ("\r\nOK\r\n" at the start). */
    void setStrayLine (std::string bytes);

    /** Puts bytes on the line now, paced like every answer, as a device does
        with an unsolicited result. Safe to call while the device serves; an
        answer that is going out is finished first, so the bytes never land
        inside one (a delayed answer's waiting time is not part of it). Returns
        once the bytes are in the line's buffer; they are lost when the line
        has been dropped, or after 5 s when nobody reads the port. */
    void sendUnsolicited (const std::string& bytes);

    /** True after Fault::dropMidTransfer has closed the line. */
    bool lineDropped() const;

    /** Plugs the device in again: a new pseudo-terminal behind the same link.
        Open files are forgotten and handles count from 1 again, as after a
        power cycle. Works whether or not the line was dropped. */
    void reconnect();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace vx40::sim
