#pragma once

// Who a unit is: the four standard identification commands every AT device
// takes (maker, model, firmware revision, serial number), asked one after the
// other before a job that concerns the unit as a whole. Any of them may be
// unknown: a device that answers ERROR to one still tells the others, and one
// that does not answer at all is not asked again (a silent unit must not cost
// four waits).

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

/** The unit's identity, or nothing when not one byte came back to the first
    command (no device behind the port, or a silent one). After any command
    that gets no answer at all, the rest are not sent. An empty answer counts
    as unknown. */
std::optional<UnitIdentity> identifyUnit (DeviceFileClient& device);

} // namespace vx40::protocol
