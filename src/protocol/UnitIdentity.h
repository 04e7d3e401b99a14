#pragma once

// Who a unit is: the four standard identification commands every AT device
// takes (maker, model, firmware revision, serial number), asked one after the
// other before a job that concerns the unit as a whole. Any of them may be
// unknown: a device that answers ERROR to one still tells the others, and one
// that does not answer at all is not asked again (a silent unit must not cost
// four waits), nor is one that floods or drips (each question would cost its
// whole time again).

#include <protocol/DeviceFileClient.h>

#include <array>
#include <optional>
#include <string>

namespace vx40::protocol
{

/** What the unit said of itself; nothing where it did not say. */
struct UnitIdentity
{
    std::optional<std::string> maker;          // AT+GMI
    std::optional<std::string> model;          // AT+GMM
    std::optional<std::string> firmware;       // AT+GMR
    std::optional<std::string> serialNumber;   // AT+GSN

    bool operator== (const UnitIdentity& other) const
    {
        return maker == other.maker && model == other.model && firmware == other.firmware
            && serialNumber == other.serialNumber;
    }
};

/** One of the four: its command, the key it goes by in vx40ctl's output and
    in a bundle's manifest, and where it goes in UnitIdentity. */
struct IdentityField
{
    const char* command;   // "AT+GMI"
    const char* key;       // "maker"
    std::optional<std::string> UnitIdentity::* member;
};

/** The four in the order they are asked: maker, model, firmware, serialNumber. */
const std::array<IdentityField, 4>& identityFields();

/** Why a unit could not be identified. */
enum class IdentifyProblem
{
    none,       // it answered (OK or ERROR) at least one of the four, and its line stayed
    noAnswer,   // not one answer: silence, or bytes that made none (garbage)
    lineGone,   // the line went while it was asked (also after some answers: nothing more can reach it)
    tooLong,    // an answer longer than any answer holds (also after some answers)
    tooSlow     // bytes that kept coming too slowly to make an answer in time (also after some answers)
};

struct IdentifyAnswer
{
    UnitIdentity identity;   // what it said; all unknown unless identified
    IdentifyProblem problem = IdentifyProblem::none;

    bool identified() const noexcept   { return problem == IdentifyProblem::none; }
};

/** Asks the four questions. The unit is identified once it has answered one
    of them, even with ERROR (every field then unknown): a unit that tells
    nothing about itself has still answered; one that falls silent after an
    answer leaves the rest unknown. A line that goes, a flood or a drip fails
    it, wherever it comes: the fields it cost were not left unsaid by the
    unit. After such a question, or one that gets no byte, the rest are not
    sent. An empty answer counts as unknown. */
IdentifyAnswer askIdentity (DeviceFileClient& device);

} // namespace vx40::protocol
