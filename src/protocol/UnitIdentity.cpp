#include "UnitIdentity.h"

namespace vx40::protocol
{

const std::array<IdentityField, 4>& identityFields()
{
    static const std::array<IdentityField, 4> fields {{
        { "AT+GMI", "maker",        &UnitIdentity::maker },
        { "AT+GMM", "model",        &UnitIdentity::model },
        { "AT+GMR", "firmware",     &UnitIdentity::firmware },
        { "AT+GSN", "serialNumber", &UnitIdentity::serialNumber },
    }};

    return fields;
}

std::optional<UnitIdentity> identifyUnit (DeviceFileClient& device)
{
    using Answer = DeviceFileClient::InformationAnswer;

    UnitIdentity identity;
    bool anyAnswer = false;

    for (const auto& field : identityFields())
    {
        std::string text;
        const auto answer = device.askInformation (field.command, text);

        // Each unanswered command costs the whole first-byte wait: after one,
        // the unit is taken to have nothing more to say.
        if (answer == Answer::unanswered)
            break;

        anyAnswer = true;

        if (answer == Answer::answered && ! text.empty())
            identity.*field.member = std::move (text);
    }

    if (! anyAnswer)
        return std::nullopt;

    return identity;
}

} // namespace vx40::protocol
