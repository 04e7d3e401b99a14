// Asking a unit who it is: the four identification commands through the one
// command path, against scripted devices for the shapes real answers take
// (with and without the command's name, echoed, after noise, late) and
// against the simulator; a silent unit is asked once.

#include <protocol/UnitIdentity.h>

#include "DeviceConnection.h"
#include "ScriptedPseudoTerminal.h"
#include "SimulatorOnPseudoTerminal.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vx40::test
{

namespace
{
    using protocol::UnitIdentity;

    // Carries its own CR LF on both sides, so that it can stand alone as a stray result or follow
    // a text that already ended its line.
    const std::string ok = "\r\nOK\r\n";
    const std::string error = "\r\nERROR\r\n";
    // The order counts: the tests compare it with the device's command list element by element, so
    // it must be the order in which askIdentity asks.
    const std::vector<std::string> allFour { "AT+GMI", "AT+GMM", "AT+GMR", "AT+GSN" };

    /** What a unit answers to each command; a command not in it gets nothing. */
    using Answers = std::map<std::string, std::vector<AnswerStep>>;

    // One step without delay: for "VX40" the device sends "\r\nVX40\r\n\r\nOK\r\n" in one piece.
    std::vector<AnswerStep> informationText (const std::string& text)   { return { { 0, "\r\n" + text + "\r\n" + ok } }; }

    // The lambda holds its own copy of the answers, so the script stays valid after the argument
    // is gone. The lookup takes the whole command line, and a command that is not in the map gives
    // an empty list of steps.
    ScriptedPseudoTerminal::Script scriptOf (Answers answers)
    {
        return [answers] (const std::string& command) -> std::vector<AnswerStep>
        {
            const auto found = answers.find (command);
            return found == answers.end() ? std::vector<AnswerStep>() : found->second;
        };
    }

    // The arguments are passed on by position, so their order must stay that of UnitIdentity's
    // members. A std::nullopt stands for a field the unit did not tell.
    UnitIdentity identity (std::optional<std::string> maker, std::optional<std::string> model,
                           std::optional<std::string> firmware, std::optional<std::string> serialNumber)
    {
        return UnitIdentity { std::move (maker), std::move (model), std::move (firmware), std::move (serialNumber) };
    }

    // Declared ahead of its definition because the overload below calls it.
    std::string shown (const std::optional<UnitIdentity>& id);

    /** An identification that failed shows as a silent unit; one that did, its fields. */
    std::string shown (const protocol::IdentifyAnswer& answer)
    {
        return shown (answer.identified() ? std::optional<UnitIdentity> (answer.identity) : std::nullopt);
    }

    // Identities are compared as text, so that a failed check prints readable fields. An identity
    // with nothing known still lists each key with "?", which keeps it apart from "(silent)", a
    // unit that gave no answer at all.
    std::string shown (const std::optional<UnitIdentity>& id)
    {
        if (! id.has_value())
            return "(silent)";

        std::string text;
        for (const auto& field : protocol::identityFields())
            text += std::string (field.key) + "=" + ((*id).*field.member).value_or ("?") + " ";
        return text;
    }
}

// Each case gets a fresh device and connection, and must give the right fields, the four commands
// in order and the exact sum of pauses. The last two show that no shape makes the code ask again
// or wait extra between commands.
TEST (UnitIdentity, EachAnswerShapeGivesTheValueAndAnErrorLeavesOnlyThatOneUnknown)
{
    struct Case
    {
        const char* name;
        Answers answers;
        UnitIdentity expected;
    };

    const auto plain = Answers { { "AT+GMI", informationText ("Orvek") }, { "AT+GMM", informationText ("VX40") },
                                 { "AT+GMR", informationText ("2.1.7") }, { "AT+GSN", informationText ("A0001234") } };
    const auto everything = identity ("Orvek", "VX40", "2.1.7", "A0001234");

    // Each answer with something in front of it (or around it) that must not be taken.
    const auto each = [&plain] (const std::function<std::vector<AnswerStep> (const std::string&, const std::string&)>& shape)
    {
        Answers shaped;
        const std::map<std::string, std::string> values { { "AT+GMI", "Orvek" }, { "AT+GMM", "VX40" },
                                                          { "AT+GMR", "2.1.7" }, { "AT+GSN", "A0001234" } };
        for (const auto& [command, value] : values)
            shaped[command] = shape (command, value);
        return shaped;
    };

    // Only the firmware is refused. The serial number, asked after it, must still be found.
    auto oneRefused = plain;
    oneRefused["AT+GMR"] = { { 0, error } };

    // A name with nothing after it must count as unknown: an empty string would show as an empty
    // value instead of "?", and fail the comparison.
    auto oneEmpty = plain;
    oneEmpty["AT+GSN"] = { { 0, "\r\n+GSN:\r\n" + ok } };

    // Here c.substr (3) cuts off "AT+", so "AT+GMI" with "Orvek" becomes "+GMI: Orvek". In the
    // stray OK case the value comes in a later step than the first OK, so a reader that stopped at
    // that OK would miss it and carry the value over into the next command.
    const std::vector<Case> cases = {
        { "plain text, then OK", plain, everything },
        { "the command's name before the value",
          each ([] (const std::string& c, const std::string& v) { return informationText ("+" + c.substr (3) + ": " + v); }),
          everything },
        { "the name without a space, the value padded",
          each ([] (const std::string& c, const std::string& v) { return informationText ("+" + c.substr (3) + ":" + v + "  "); }),
          everything },
        { "one answered ERROR", oneRefused, identity ("Orvek", "VX40", std::nullopt, "A0001234") },
        { "one answered with its name and nothing after it", oneEmpty, identity ("Orvek", "VX40", "2.1.7", std::nullopt) },
        { "echoed command lines",
          each ([] (const std::string& c, const std::string& v) { return std::vector<AnswerStep> { { 0, c + "\r\n" }, { 0, "\r\n" + v + "\r\n" + ok } }; }),
          everything },
        { "noise lines before each answer",
          each ([] (const std::string&, const std::string& v) { return std::vector<AnswerStep> { { 0, "\r\nRING\r\n\r\n+CREG: 1\r\n" }, { 20, "\r\n" + v + "\r\n" + ok } }; }),
          everything },
        { "a stray OK before each answer",
          each ([] (const std::string&, const std::string& v) { return std::vector<AnswerStep> { { 0, ok }, { 50, "\r\n" + v + "\r\n" + ok } }; }),
          everything },
        { "noise that names another command, then the named answer",
          each ([] (const std::string& c, const std::string& v) { return informationText ("+CGREG: 0\r\n\r\n+" + c.substr (3) + ": " + v); }),
          everything },
        { "answers that come late, their OK later still",
          each ([] (const std::string&, const std::string& v) { return std::vector<AnswerStep> { { 700, "\r\n" + v + "\r\n" }, { 400, ok } }; }),
          everything },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        ScriptedPseudoTerminal device (scriptOf (testCase.answers));
        // Declared after the device, so it is destroyed first, while the terminal it uses still
        // exists.
        DeviceConnection connection (device.portName());

        const auto found = protocol::askIdentity (*connection);

        ASSERT_TRUE (found.identified());
        EXPECT_EQ (shown (found), shown (testCase.expected));
        EXPECT_EQ (device.commands(), allFour);

        // The device's usual pause after every command line, no more and no less.
        EXPECT_EQ (connection->pausedFor(), std::chrono::milliseconds (4 * 100));
    }
}

TEST (UnitIdentity, ASilentUnitIsAskedOnceAndOneThatFallsSilentIsNotAskedFurther)
{
    // The expected identity is optional because a unit that never answered differs from one that
    // answered without telling anything.
    struct Case
    {
        const char* name;
        Answers answers;
        std::optional<UnitIdentity> expected;
        std::vector<std::string> commands;
    };

    // The last command in each list is the one that met silence. In the second case AT+GMM gets
    // nothing, so AT+GMR and AT+GSN are not sent, but the maker already found is kept. In the
    // third the ERROR to AT+GMI does not stop the questions; the silence after AT+GMR does.
    const std::vector<Case> cases = {
        { "silent from the start", {}, std::nullopt, { "AT+GMI" } },
        { "silent after the maker", { { "AT+GMI", informationText ("Orvek") } },
          identity ("Orvek", std::nullopt, std::nullopt, std::nullopt), { "AT+GMI", "AT+GMM" } },
        { "an ERROR is an answer: the next is asked", { { "AT+GMI", { { 0, error } } }, { "AT+GMM", informationText ("VX40") } },
          identity (std::nullopt, "VX40", std::nullopt, std::nullopt), { "AT+GMI", "AT+GMM", "AT+GMR" } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        ScriptedPseudoTerminal device (scriptOf (testCase.answers));
        DeviceConnection connection (device.portName());

        EXPECT_EQ (shown (protocol::askIdentity (*connection)), shown (testCase.expected));
        EXPECT_EQ (device.commands(), testCase.commands);
    }
}

TEST (UnitIdentity, TheSimulatorTellsItsIdentityAndItsErrorFaultLeavesItUnknown)
{
    {
        SimulatorOnPseudoTerminal simulated;
        DeviceConnection connection (simulated.portName());
        EXPECT_EQ (shown (protocol::askIdentity (*connection)), shown (identity ("Orvek", "VX40", "1.0.0-sim", "SIM00001")));
    }
    {
        SimulatorOnPseudoTerminal simulated (0, sim::Fault::identityError);
        DeviceConnection connection (simulated.portName());
        // Four refusals give an identity with every field unknown, which shows as "?" for each key
        // and not as "(silent)".
        EXPECT_EQ (shown (protocol::askIdentity (*connection)), shown (UnitIdentity {}));
        EXPECT_EQ (simulated.commands(), allFour) << "an ERROR is an answer: every command is asked";
    }
    {
        SimulatorOnPseudoTerminal simulated (0, sim::Fault::silent);
        DeviceConnection connection (simulated.portName());
        EXPECT_EQ (shown (protocol::askIdentity (*connection)), shown (std::nullopt));
        // Besides the result, the single command shows that the silence was waited out once and
        // not four times.
        EXPECT_EQ (simulated.commands(), std::vector<std::string> { "AT+GMI" });
    }
}

} // namespace vx40::test
