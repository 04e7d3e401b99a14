#pragma once

// The VX40 as the simulator plays it, as a function of the bytes: what comes
// down the line goes in, and out come the device's steps, in order (a command
// line it took, bytes it sends, a pause, the line pulled). No port, no clock
// and no files of its own: the one who drives it moves the bytes, passes the
// time in, and keeps the files behind DeviceFiles. DeviceSimulator drives it
// on a pseudo-terminal in real time; the tests' ModelOnSimulatedPort on a port
// in memory and a simulated clock. What it answers is in DeviceSimulator.h;
// how it misbehaves, in DeviceFaults.h.
//
// The device does one thing at a time: next() gives the steps of one command
// line (or of the end of a write's data), and the driver asks for the next
// thing only once those steps are done, passing the time they were done at.

#include "DeviceFaults.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx40::sim
{

/** What the unit says of itself to AT+GMI, AT+GMM, AT+GMR and AT+GSN. An
    empty one is answered ERROR, as a device that does not know the command. */
struct DeviceIdentity
{
    std::string maker = "Orvek";
    std::string model = "VX40";
    std::string firmware = "1.0.0-sim";
    std::string serialNumber = "SIM00001";
    bool identityNamed = false;   // "+GMI: Orvek" instead of "Orvek", as some devices answer
};

/** One thing the device does. */
struct DeviceStep
{
    enum class Kind
    {
        echo,       // `bytes` go back as the line came in, before the device takes it
        command,    // the device takes the command line `bytes` (without its line end)
        send,       // `bytes` go on the line, after what went before
        pause,      // the line is idle for `pause`, counted from when what went before is out
        dropLine    // the line goes away, as a pulled cable
    };

    Kind kind;
    std::string bytes;
    std::chrono::milliseconds pause {};
};

using DeviceSteps = std::vector<DeviceStep>;

/** Where the device keeps its files: flat names, whole contents. */
class DeviceFiles
{
public:
    virtual ~DeviceFiles() = default;

    /** True when a file of that name is there to be read. */
    virtual bool exists (const std::string& name) const = 0;

    /** The file's bytes, or nothing when it cannot be read. */
    virtual std::optional<std::string> read (const std::string& name) const = 0;

    /** Makes the file hold `bytes` (creating it); false when that failed. */
    virtual bool write (const std::string& name, const std::string& bytes) = 0;
};

/** The files in memory, for a device without a directory. */
class FilesInMemory final : public DeviceFiles
{
public:
    std::map<std::string, std::string> files;

    bool exists (const std::string& name) const override   { return files.count (name) != 0; }

    std::optional<std::string> read (const std::string& name) const override
    {
        const auto found = files.find (name);
        return found == files.end() ? std::nullopt : std::optional<std::string> (found->second);
    }

    bool write (const std::string& name, const std::string& bytes) override
    {
        files[name] = bytes;
        return true;
    }
};

class DeviceModel
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    struct Settings
    {
        DeviceIdentity identity;
        std::chrono::milliseconds answerDelay { 1500 };   // of the late faults
        std::chrono::milliseconds dataTimeout { 3000 };   // write data that stops this long -> ERROR
        std::string strayLine = "\r\nOK\r\n";             // what FaultSettings::strayLineFirst sends
    };

    DeviceModel (DeviceFiles& files, Settings settings);

    /** Bytes that reached the device at `now`; it gets to them in next(). */
    void receive (std::string_view bytes, TimePoint now);

    /** What the device does next, now that all it did before is done (at
        `now`): the steps of the next command line, the result of a write
        whose data is complete or has stopped coming, or nothing while it
        waits for more bytes (or for its deadline()). */
    DeviceSteps next (TimePoint now);

    /** The steps of the last next() could not be done: an answer nobody took
        off the line. The rest of them are dropped; a write whose CONNECT did
        not get out takes no data, what follows is read as command lines. */
    void answerLost();

    /** When the device gives up on write data that stopped coming, while it waits for some. */
    std::optional<TimePoint> deadline() const;

    /** Off and on again: open files are forgotten, handles count from 1,
        and bytes not yet taken are gone. The files stay. */
    void powerCycle();

    void setFaults (const FaultSettings& faults)            { misbehaviour = faults; }
    void setAnswerDelay (std::chrono::milliseconds delay)   { settings.answerDelay = delay; }
    std::chrono::milliseconds answerDelay() const           { return settings.answerDelay; }
    void setStrayLine (std::string bytes)                   { settings.strayLine = std::move (bytes); }

    /** How many device files are open (opened and not yet closed). */
    int openFileCount() const   { return static_cast<int> (openFiles.size()); }

    /** Bytes taken as write data so far, command lines in the way included. */
    uint64_t dataBytesTaken() const   { return dataTaken; }

    /** Writes given up so far because their data stopped coming. */
    int writesGivenUp() const   { return givenUp; }

private:
    struct OpenFile
    {
        std::string name;
        bool forWriting = false;
    };

    enum class State
    {
        commands,      // taking command lines
        connectSent,   // a write's CONNECT is going out; its data is taken once it is out
        takingData,    // every byte is data until the count is full or the data stops
        lineGone       // the line was dropped: nothing more until powerCycle()
    };

    bool takeLine (DeviceSteps& steps);
    void execute (const std::string& line, DeviceSteps& steps);
    void answer (std::string text, DeviceSteps& steps);
    void pause (DeviceSteps& steps) const;
    void dropLine (DeviceSteps& steps);
    void forgetData();

    void openCommand (const std::string& arguments, DeviceSteps& steps);
    void readCommand (const std::string& arguments, DeviceSteps& steps);
    void writeCommand (const std::string& arguments, DeviceSteps& steps);
    void closeCommand (const std::string& arguments, DeviceSteps& steps);
    void identityCommand (const std::string& line, const std::string& value, DeviceSteps& steps);
    const std::string* identityValue (const std::string& line) const;
    const OpenFile* openFileFor (const std::string& handleText) const;

    DeviceSteps takeData (TimePoint now);

    DeviceFiles& files;
    Settings settings;
    FaultSettings misbehaviour;

    std::map<int, OpenFile> openFiles;
    int nextHandle = 1;
    std::string pending;           // received bytes not yet taken
    bool strayLineDue = false;     // the next answer is the first to a command line
    State state = State::commands;

    // The write under way.
    std::string writingTo;
    uint64_t dataExpected = 0;
    std::string data;
    TimePoint lastProgress {};     // the data time-out runs from here

    uint64_t dataTaken = 0;
    int givenUp = 0;
};

} // namespace vx40::sim
