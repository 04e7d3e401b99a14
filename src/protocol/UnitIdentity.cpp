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

IdentifyAnswer askIdentity (DeviceFileClient& device)
{
    using Answer = DeviceFileClient::InformationAnswer;

    IdentifyAnswer found;
    bool anyAnswer = false;

    for (const auto& field : identityFields())
    {
        auto [answer, text] = device.askInformation (field.command);

        if (answer == Answer::lineGone)
            return { {}, IdentifyProblem::lineGone };

        // A flood or a drip is no unit that does not know: what it did not
        // say was not left unsaid, and the fields after it would cost the
        // whole time of an answer each.
        if (answer == Answer::tooLong)
            return { {}, IdentifyProblem::tooLong };

        if (answer == Answer::tooSlow)
            return { {}, IdentifyProblem::tooSlow };

        // Each unanswered command costs the whole first-byte wait: after one,
        // the unit is taken to have nothing more to say.
        if (answer == Answer::unanswered)
            break;

        if (answer == Answer::noResult)
            continue;   // bytes, but no answer: the next question may still get one

        anyAnswer = true;

        if (answer == Answer::answered && ! text.empty())
            found.identity.*field.member = std::move (text);
    }

    if (! anyAnswer)
        return { {}, IdentifyProblem::noAnswer };

    return found;
}

} // namespace vx40::protocol
