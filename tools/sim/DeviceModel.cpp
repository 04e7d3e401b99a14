#include "DeviceModel.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace vx40::sim
{

namespace
{

const std::string okAnswer = "\r\nOK\r\n";
const std::string errorAnswer = "\r\nERROR\r\n";
const std::string noise = "\r\nRING\r\n\r\n+CREG: 1\r\n";

constexpr size_t maxCommandLine = 4096;
constexpr uint64_t maxWriteSize = 64ull * 1024 * 1024;

/** A decimal number of digits only (no sign, no blanks), at most `limit`. */
std::optional<uint64_t> parseNumber (const std::string& text, uint64_t limit)
{
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t> (c - '0');
    }
    if (value > limit)
        return std::nullopt;
    return value;
}

/** Device files live flat in one place: nothing that could leave a directory. */
bool isPlainFileName (const std::string& name)
{
    return ! name.empty() && name != "." && name.find ('/') == std::string::npos
           && name.find ('\\') == std::string::npos && name.find ("..") == std::string::npos
           && name.find ('\0') == std::string::npos;
}

} // namespace

DeviceModel::DeviceModel (DeviceFiles& f, Settings s) : files (f), settings (std::move (s)) {}

void DeviceModel::receive (std::string_view bytes, TimePoint now)
{
    if (state == State::lineGone)
        return;
    pending.append (bytes.data(), bytes.size());
    if (state == State::takingData)
        lastProgress = now;
}

DeviceSteps DeviceModel::next (TimePoint now)
{
    DeviceSteps steps;
    if (state == State::connectSent)
    {
        // The data may already be here: it can be sent before CONNECT was read.
        state = State::takingData;
        lastProgress = now;
    }
    if (state == State::takingData)
        steps = takeData (now);
    while (state == State::commands && steps.empty() && takeLine (steps))
    {
    }
    return steps;
}

void DeviceModel::answerLost()
{
    if (state == State::connectSent)
    {
        state = State::commands;
        forgetData();
    }
}

std::optional<DeviceModel::TimePoint> DeviceModel::deadline() const
{
    if (state != State::takingData)
        return std::nullopt;
    return lastProgress + settings.dataTimeout;
}

void DeviceModel::powerCycle()
{
    openFiles.clear();
    nextHandle = 1;
    pending.clear();
    strayLineDue = false;
    state = State::commands;
    forgetData();
}

//==============================================================================
bool DeviceModel::takeLine (DeviceSteps& steps)
{
    const auto newline = pending.find ('\n');
    if (newline == std::string::npos && pending.size() < maxCommandLine)
        return false;

    // The line as it came, line end and all; overlong: taken as one (bad) command.
    const size_t length = newline == std::string::npos ? maxCommandLine : newline + 1;
    std::string line = pending.substr (0, length);
    pending.erase (0, length);

    // A modem echoes what it takes in command mode as it comes: every line,
    // before anything it answers. Write data is not echoed.
    if (misbehaviour.echoesLines)
        steps.push_back ({ DeviceStep::Kind::echo, line });

    while (! line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (line.empty())
        return true;

    steps.push_back ({ DeviceStep::Kind::command, line });
    strayLineDue = true;
    execute (line, steps);
    return true;
}

void DeviceModel::execute (const std::string& line, DeviceSteps& steps)
{
    if (misbehaviour.ignoresCommands)
        return;

    auto argumentsOf = [&line] (const char* prefix) -> std::optional<std::string> {
        const size_t length = std::strlen (prefix);
        if (line.compare (0, length, prefix) == 0)
            return line.substr (length);
        return std::nullopt;
    };

    if (line == "AT")
        answer (okAnswer, steps);
    else if (auto arguments = argumentsOf ("AT+FSOPEN="))
        openCommand (*arguments, steps);
    else if (auto arguments = argumentsOf ("AT+FSREAD="))
        readCommand (*arguments, steps);
    else if (auto arguments = argumentsOf ("AT+FSWRITE="))
        writeCommand (*arguments, steps);
    else if (auto arguments = argumentsOf ("AT+FSCLOSE="))
        closeCommand (*arguments, steps);
    else if (const auto* value = identityValue (line))
        identityCommand (line, *value, steps);
    else
        answer (errorAnswer, steps);
}

/** One answer, with the late, noise and stray-line faults applied. The stray
    line goes only before the first answer to a command line: never before the
    result that follows a write's data, since a device taking data does not put
    lines in between. */
void DeviceModel::answer (std::string text, DeviceSteps& steps)
{
    const bool firstToCommandLine = std::exchange (strayLineDue, false);
    if (misbehaviour.lateAnswers)
        pause (steps);

    if (misbehaviour.noiseBeforeAnswers)
        text.insert (0, noise);
    else if (misbehaviour.strayLineFirst && firstToCommandLine)
        text.insert (0, settings.strayLine);
    steps.push_back ({ DeviceStep::Kind::send, std::move (text) });
}

/** The answer delay of the late faults. The line is idle meanwhile. */
void DeviceModel::pause (DeviceSteps& steps) const
{
    steps.push_back ({ DeviceStep::Kind::pause, {}, settings.answerDelay });
}

void DeviceModel::dropLine (DeviceSteps& steps)
{
    steps.push_back ({ DeviceStep::Kind::dropLine, {} });
    state = State::lineGone;
    pending.clear();
    forgetData();
}

/** Lets go of a write's data, and of the room it took. */
void DeviceModel::forgetData()
{
    std::string().swap (data);
}

//==============================================================================
// Commands.

/** The configured answer to an identification command, or null for any other line. */
const std::string* DeviceModel::identityValue (const std::string& line) const
{
    const auto& identity = settings.identity;
    if (line == "AT+GMI") return &identity.maker;
    if (line == "AT+GMM") return &identity.model;
    if (line == "AT+GMR") return &identity.firmware;
    if (line == "AT+GSN") return &identity.serialNumber;
    return nullptr;
}

void DeviceModel::identityCommand (const std::string& line, const std::string& value, DeviceSteps& steps)
{
    if (value.empty() || misbehaviour.refusesIdentity)
        return answer (errorAnswer, steps);

    const auto named = settings.identity.identityNamed ? line.substr (2) + ": " : std::string();
    answer ("\r\n" + named + value + "\r\n" + okAnswer, steps);
}

const DeviceModel::OpenFile* DeviceModel::openFileFor (const std::string& handleText) const
{
    const auto handle = parseNumber (handleText, INT_MAX);
    if (! handle)
        return nullptr;
    const auto found = openFiles.find (static_cast<int> (*handle));
    return found == openFiles.end() ? nullptr : &found->second;
}

void DeviceModel::openCommand (const std::string& arguments, DeviceSteps& steps)
{
    const auto comma = arguments.rfind (',');
    if (comma == std::string::npos)
        return answer (errorAnswer, steps);
    const std::string name = arguments.substr (0, comma);
    const auto mode = parseNumber (arguments.substr (comma + 1), 2);
    if (! mode || *mode == 0 || ! isPlainFileName (name))
        return answer (errorAnswer, steps);

    if (misbehaviour.refusesOpen)
        return answer (errorAnswer, steps);
    if (! misbehaviour.handleWithoutOpening.empty())   // nothing is opened
        return answer ("\r\n+FSOPEN: " + misbehaviour.handleWithoutOpening + "\r\n" + okAnswer, steps);

    const bool forWriting = *mode == 1;
    if (forWriting ? ! files.write (name, {}) : ! files.exists (name))
        return answer (errorAnswer, steps);

    const int handle = nextHandle;
    nextHandle = nextHandle == INT_MAX ? 1 : nextHandle + 1;
    openFiles[handle] = OpenFile { name, forWriting };

    const std::string handleLine = "\r\n+FSOPEN: " + std::to_string (handle) + "\r\n";
    if (misbehaviour.lateOpenOk)
    {
        // The handle is known at once, but the device confirms the open
        // only after a while: a reader must wait for the OK, not just the handle.
        answer (handleLine, steps);
        pause (steps);
        return answer (okAnswer, steps);
    }
    answer (handleLine + okAnswer, steps);
}

void DeviceModel::readCommand (const std::string& arguments, DeviceSteps& steps)
{
    if (misbehaviour.refusesRead)
        return answer (errorAnswer, steps);

    const auto* file = openFileFor (arguments);
    if (file == nullptr || file->forWriting)
        return answer (errorAnswer, steps);

    auto content = files.read (file->name);
    if (! content)
        return answer (errorAnswer, steps);

    if (! misbehaviour.countWithoutData.empty())
        return answer ("\r\nCONNECT " + misbehaviour.countWithoutData + "\r\n", steps);

    // A read that goes ahead: the device takes its time before the first byte.
    if (misbehaviour.lateConnect)
        pause (steps);

    const std::string header = misbehaviour.connectWithoutCount
                                   ? "\r\nCONNECT\r\n"
                                   : "\r\nCONNECT " + std::to_string (content->size()) + "\r\n";
    if (misbehaviour.dropsLineHalfway)
    {
        content->resize (content->size() / 2);
        answer (header + *content, steps);
        return dropLine (steps);
    }

    if (misbehaviour.sendsHalfTheData)
        content->resize (content->size() / 2);
    if (misbehaviour.lateErrorAfterData)
    {
        // The data went out whole, then the device finds it could not read
        // the file after all, and says so a while later.
        answer (header + *content, steps);
        pause (steps);
        return answer (errorAnswer, steps);
    }
    answer (header + *content + (misbehaviour.noOkAfterData ? std::string() : okAnswer), steps);
}

void DeviceModel::writeCommand (const std::string& arguments, DeviceSteps& steps)
{
    const auto comma = arguments.find (',');
    if (comma == std::string::npos)
        return answer (errorAnswer, steps);
    const auto count = parseNumber (arguments.substr (comma + 1), maxWriteSize);
    const auto* file = openFileFor (arguments.substr (0, comma));

    if (misbehaviour.refusesWrite)
        return answer (errorAnswer, steps);
    if (misbehaviour.okWithoutConnect)
        return answer (okAnswer, steps);
    if (! count || file == nullptr || ! file->forWriting)
        return answer (errorAnswer, steps);

    answer ("\r\nCONNECT\r\n", steps);
    writingTo = file->name;
    dataExpected = *count;
    data.clear();
    data.reserve (static_cast<size_t> (dataExpected));
    state = State::connectSent;
}

void DeviceModel::closeCommand (const std::string& arguments, DeviceSteps& steps)
{
    const auto handle = parseNumber (arguments, INT_MAX);
    const bool known = handle && openFiles.erase (static_cast<int> (*handle)) == 1;
    answer (known ? okAnswer : errorAnswer, steps);
}

//==============================================================================
DeviceSteps DeviceModel::takeData (TimePoint now)
{
    DeviceSteps steps;
    const size_t take = static_cast<size_t> (std::min<uint64_t> (dataExpected - data.size(), pending.size()));
    data.append (pending, 0, take);
    pending.erase (0, take);
    dataTaken += take;

    if (misbehaviour.dropsLineHalfway && data.size() >= dataExpected / 2)
    {
        dropLine (steps);
        return steps;
    }

    if (data.size() == dataExpected)
    {
        state = State::commands;
        if (misbehaviour.refusesAfterData)
        {
            answer (errorAnswer, steps);
            forgetData();
            return steps;
        }

        // A flash page that did not take the last byte: the device says OK all the same.
        if (misbehaviour.storesOtherBytes && ! data.empty())
            data.back() = static_cast<char> (data.back() ^ 0x20);
        answer (files.write (writingTo, data) ? okAnswer : errorAnswer, steps);
        forgetData();
        return steps;
    }

    if (now >= lastProgress + settings.dataTimeout)
    {
        // The data stopped coming: back to commands.
        state = State::commands;
        forgetData();
        ++givenUp;
        if (! misbehaviour.quietWhenDataStops)
            answer (errorAnswer, steps);
    }
    return steps;
}

} // namespace vx40::sim
