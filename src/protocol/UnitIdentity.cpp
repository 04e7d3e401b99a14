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

IdentifyAnswer identifyUnit (DeviceFileClient& device)
{
    using Answer = DeviceFileClient::InformationAnswer;

    IdentifyAnswer found;
    bool anyAnswer = false;
    auto lastTrouble = IdentifyProblem::noAnswer;

    for (const auto& field : identityFields())
    {
        std::string text;
        const auto answer = device.askInformation (field.command, text);

        if (answer == Answer::lineGone)
            return { {}, IdentifyProblem::lineGone };

        // Each unanswered command costs the whole first-byte wait, each flood
        // or drip the whole time of an answer: after one, the unit is taken
        // to have nothing more to say.
        if (answer == Answer::unanswered || answer == Answer::tooLong || answer == Answer::tooSlow)
        {
            lastTrouble = answer == Answer::tooLong ? IdentifyProblem::tooLong
                        : answer == Answer::tooSlow ? IdentifyProblem::tooSlow
                                                    : IdentifyProblem::noAnswer;
            break;
        }

        if (answer == Answer::noResult)
            continue;   // bytes, but no answer: the next question may still get one

        anyAnswer = true;

        if (answer == Answer::answered && ! text.empty())
            found.identity.*field.member = std::move (text);
    }

    if (! anyAnswer)
        return { {}, lastTrouble };

    return found;
}

} // namespace vx40::protocol
