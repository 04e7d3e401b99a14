// The port choice that the window and vx40ctl share (serial/PortChoice.h).

#include <serial/PortChoice.h>

#include "PortLists.h"

#include <gtest/gtest.h>

#include <set>
#include <cli/PortSelection.h>

namespace vx40::test
{

using serial::Port;

namespace
{
    // Keeps the order of the ports, so comparing the result with a list of names checks both which
    // ports came back and in what order.
    std::vector<std::wstring> displayNames (const std::vector<Port>& ports)
    {
        std::vector<std::wstring> names;
        for (const auto& p : ports)
            names.push_back (p.displayName);
        return names;
    }
}

// Runs each list through preselectedPort, unnamedPortCandidates and a fresh PortChoice. The window
// and a script may disagree by design: with "A AT PORT" and "B AT PORT" the window takes B, while
// a script gets both as candidates and has to name one.
TEST (PortChoice, WindowPreselectionAndTheScriptsCandidates)
{
    // Expected results depend on the order within ports, because "first" and "later" mean
    // positions in it and the loop below sorts nothing. An empty preselected means that no port
    // may be picked at all.
    struct Case
    {
        const char* name;
        serial::PortList ports;                            // in display-name order, as discovery lists them
        std::optional<std::wstring> preselected;   // display name
        std::vector<std::wstring> candidates;      // display names
    };

    // AT ports are told by the exact text "AT PORT" in the display name. "Modem AT PORT (COM5)"
    // therefore beats Alpha, which stands before it, and is the sole candidate, while "Modem AT
    // Port (ttyUSB2)" counts as plain, so Beta is taken for being first and both stay candidates.
    const Case cases[] = {
        { "no ports", {}, std::nullopt, {} },
        { "a nameless port is not shown", namedPorts ({ { L"", L"/dev/ghost" } }), std::nullopt, {} },
        { "the only port",
          namedPorts ({ { L"", L"/dev/ghost" }, { L"Serial Port (ttyS0)", L"/dev/ttyS0" } }),
          L"Serial Port (ttyS0)", { L"Serial Port (ttyS0)" } },
        { "several plain ports: the window takes the first, a script none",
          namedPorts ({ { L"Alpha (ttyUSB0)", L"/dev/ttyUSB0" }, { L"Beta (ttyUSB1)", L"/dev/ttyUSB1" } }),
          L"Alpha (ttyUSB0)", { L"Alpha (ttyUSB0)", L"Beta (ttyUSB1)" } },
        { "one AT port among others",
          namedPorts ({ { L"Alpha (COM3)", L"COM3" }, { L"Modem AT PORT (COM5)", L"COM5" }, { L"Zeta (COM9)", L"COM9" } }),
          L"Modem AT PORT (COM5)", { L"Modem AT PORT (COM5)" } },
        { "two AT ports: the window takes the later",
          namedPorts ({ { L"A AT PORT", L"/dev/a" }, { L"B AT PORT", L"/dev/b" }, { L"C", L"/dev/c" } }),
          L"B AT PORT", { L"A AT PORT", L"B AT PORT" } },
        { "other letter case is no AT port",
          namedPorts ({ { L"Beta (ttyUSB1)", L"/dev/ttyUSB1" }, { L"Modem AT Port (ttyUSB2)", L"/dev/ttyUSB2" } }),
          L"Beta (ttyUSB1)", { L"Beta (ttyUSB1)", L"Modem AT Port (ttyUSB2)" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto preselected = serial::preselectedPort (c.ports);

        // Both optionals must agree before either is dereferenced below. A failed ASSERT leaves
        // the whole test, so the cases after it do not run.
        ASSERT_EQ (preselected.has_value(), c.preselected.has_value());
        if (preselected)
        {
            EXPECT_EQ (preselected->displayName, *c.preselected);
            // Looking the preselected port up by its display name must return an equal port, not
            // merely one with the same name.
            EXPECT_EQ (*serial::findPort (c.ports, *c.preselected), *preselected);
        }

        EXPECT_EQ (displayNames (serial::unnamedPortCandidates (c.ports)), c.candidates);

        // A window starting with nothing remembered picks the same.
        serial::PortChoice choice;
        // A default-constructed choice has no remembered identity, so the pick rests on the list
        // alone and must match what preselectedPort gave.
        choice.takeList (c.ports);
        ASSERT_EQ (choice.chosen() != nullptr, c.preselected.has_value());
        if (choice.chosen() != nullptr)
        {
            EXPECT_EQ (choice.chosen()->displayName, *c.preselected);
        }
    }
}

// findPort compares exact text, display names first and paths after them. "/dev/ttyUSB2" is both
// the display name of the second entry and the path of the third, and the second must win, giving
// "/dev/odd".
TEST (PortChoice, FindPortByDisplayNameBeforePath)
{
    // The nameless entry has two traps: its path must not be found even when asked for exactly,
    // and its empty display name must not match an empty request.
    const auto ports = namedPorts ({
        { L"", L"/dev/ghost" },
        { L"/dev/ttyUSB2", L"/dev/odd" },          // a display name that reads like a path
        { L"Modem AT PORT (ttyUSB2)", L"/dev/ttyUSB2" },
        { L"Serial Port (ttyS0)", L"/dev/ttyS0" },
    });

    struct Case { std::wstring asked; std::optional<std::wstring> portName; };

    const Case cases[] = {
        { L"Modem AT PORT (ttyUSB2)", L"/dev/ttyUSB2" },
        { L"/dev/ttyS0",              L"/dev/ttyS0" },
        { L"/dev/ttyUSB2",            L"/dev/odd" },    // the display name wins
        { L"/dev/odd",                L"/dev/odd" },
        { L"modem at port (ttyUSB2)", std::nullopt },
        { L"/dev/ghost",              std::nullopt },   // not shown, so not found
        { L"",                        std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto found = serial::findPort (ports, c.asked);
        // PrintToString puts the asked text in quotes, so the case with the empty request can
        // still be recognised in a failure message.
        ASSERT_EQ (found.has_value(), c.portName.has_value()) << ::testing::PrintToString (c.asked);
        if (found)
        {
            EXPECT_EQ (found->portName, *c.portName) << ::testing::PrintToString (c.asked);
        }
    }
}

// Three ports are built by copying, so that each differs from the last only in the fields set
// after the copy. This shows which fields the identity takes in: the link if there is one,
// otherwise the USB data with the serial number, and the port name when there is no serial number
// either.
TEST (PortChoice, ARememberedPortIsFoundByWhatStaysWhenItsNameChanges)
{
    // The same VX40 plugged in again comes back as ttyUSB1 instead of ttyUSB0;
    // its by-id link and its USB identity stay.
    serial::PortInfo before;
    before.displayName = L"VX40 AT PORT (ttyUSB0)";
    before.portName = L"/dev/ttyUSB0";
    before.usbVendorId = 0x1d6b;
    before.usbProductId = 0x0104;
    before.serialNumber = L"0042";
    before.interfaceNumber = 2;

    // Only the display name and the port name change here, so equal identities prove that neither
    // counts while a serial number is known.
    auto after = before;
    after.displayName = L"VX40 AT PORT (ttyUSB1)";
    after.portName = L"/dev/ttyUSB1";

    auto other = after;
    other.displayName = L"VX40 AT PORT (ttyUSB2)";
    other.portName = L"/dev/ttyUSB2";
    // The names of this copy differ as well, but they have just been shown not to count, so the
    // serial number is what separates the two identities.
    other.serialNumber = L"0043";

    EXPECT_EQ (before.identity(), after.identity());
    EXPECT_NE (other.identity(), after.identity()) << "another unit of the same kind";
    // The wrong unit stands first in the list, so a search that just returned the first entry, or
    // matched on vendor and product alone, would fail.
    EXPECT_EQ (serial::findByIdentity ({ other, after }, before.identity()), after);

    // With the udev link, the link is the identity.
    before.stablePath = after.stablePath = L"/dev/serial/by-id/usb-Orvek_VX40_0042-if02-port0";
    EXPECT_EQ (before.identity(), L"/dev/serial/by-id/usb-Orvek_VX40_0042-if02-port0");
    // findPort also accepts the stable link as a name, besides the display name and the path.
    EXPECT_EQ (serial::findPort ({ other, after }, before.stablePath), after);

    // No serial number: two equal adapters differ only by where they are.
    before.stablePath.clear();
    // The link and the serial number both have to go before the identity falls back on the port
    // name. Only the copy in before is cleared; after keeps its link, which the lookups below rely
    // on.
    before.serialNumber.clear();
    EXPECT_NE (before.identity().find (L"/dev/ttyUSB0"), std::wstring::npos);

    // The identity searched for is the link that after still holds, and other has none, so being
    // the same model is not enough for a match.
    EXPECT_FALSE (serial::findByIdentity ({ other }, after.identity()).has_value()) << "unplugged";
    // An empty identity, which is what a choice with nothing remembered starts from, must not
    // match a port by accident.
    EXPECT_FALSE (serial::findByIdentity ({ other }, L"").has_value());
}

// A name that occurs once stays as it is, even if the port has a serial number: "Adapter
// (ttyUSB0)" does not gain "[A1]". Names that clash get the serial number in brackets, or the port
// name where there is no serial number.
TEST (PortChoice, PortsThatWouldShowTheSameNameEachTellThemselvesApart)
{
    const auto port = [] (const wchar_t* name, const wchar_t* path, const wchar_t* serial)
    {
        // The parameter called serial does not hide the namespace here, because the lookup of a
        // name before :: passes over variables.
        serial::PortInfo p;
        p.displayName = name;
        p.portName = path;
        p.serialNumber = serial;
        return p;
    };

    // The list is out of order on purpose. The two virtual ports are not neighbours, and the one
    // under /run comes before the one under /dev, so both the sorting and the search for clashes
    // have work to do.
    serial::PortList ports {
        port (L"VX40 AT PORT (virtual)", L"/run/user/0/vx40-ports/VX40_AT_PORT", L""),
        port (L"Adapter (ttyUSB0)", L"/dev/ttyUSB0", L"A1"),
        port (L"VX40 AT PORT (virtual)", L"/dev/VX40_AT_PORT", L""),
        port (L"Twin", L"/dev/ttyUSB3", L"S1"),
        port (L"Twin", L"/dev/ttyUSB4", L"S2"),
    };

    // Works in place: it reorders the list and rewrites the clashing display names, so the ports
    // have to be read after this call.
    serial::orderAndTellApart (ports);

    std::vector<std::wstring> names;
    for (const auto& p : ports)
        names.push_back (p.displayName);

    // Comparing the whole vector fixes the order too. The virtual ports come out with /dev before
    // /run, the reverse of how they went in.
    EXPECT_EQ (names, (std::vector<std::wstring> {
        L"Adapter (ttyUSB0)",
        L"Twin [S1]",
        L"Twin [S2]",
        L"VX40 AT PORT (virtual) [/dev/VX40_AT_PORT]",
        L"VX40 AT PORT (virtual) [/run/user/0/vx40-ports/VX40_AT_PORT]" }));
    // A set drops duplicates, so a size of 5 for five ports means that no two names are equal.
    EXPECT_EQ (std::set<std::wstring> (names.begin(), names.end()).size(), 5u) << "none is lost, each its own";
}

//==============================================================================
// The choice in a list that follows the ports: what the window's chooser shows
// and what a job opens, step by step.

namespace
{
    // Vendor, product and interface numbers are the same for each unit made here, so the serial
    // number alone decides whether two of them count as the same device, whatever they are called.
    serial::PortInfo usbUnit (const wchar_t* displayName, const wchar_t* portName, const wchar_t* serial)
    {
        auto port = namedPort (displayName, portName);
        port.usbVendorId = 0x1d6b;
        port.usbProductId = 0x0104;
        port.serialNumber = serial;
        port.interfaceNumber = 2;
        return port;
    }
}

// Each case replays steps on one PortChoice and checks its visible state after each step. Together
// they fix an order of precedence: a port the operator picked or a job worked on, then the
// remembered identity, then the last AT port, then the first named port. A port taken only for
// being first is provisional: it gives way to a better one and is not kept as unplugged.
TEST (PortChoice, TheChoiceFollowsTheListsAndTheOperator)
{
    const auto alpha = namedPort (L"Alpha (COM3)", L"COM3");
    const auto modem = namedPort (L"Modem AT PORT (COM5)", L"COM5");
    const auto spare = namedPort (L"Spare AT PORT (COM7)", L"COM7");
    const auto zeta = namedPort (L"Zeta (COM12)", L"\\\\.\\COM12");
    const auto unit42 = usbUnit (L"VX40 AT PORT (ttyUSB0)", L"/dev/ttyUSB0", L"42");
    // Shares serial number 42 with unit42 but neither of its names, as the same device does after
    // being plugged in again.
    const auto unit42Moved = usbUnit (L"VX40 AT PORT (ttyUSB1)", L"/dev/ttyUSB1", L"42");
    const auto unit43 = usbUnit (L"VX40 AT PORT (ttyUSB2)", L"/dev/ttyUSB2", L"43");

    using Entries = std::vector<std::wstring>;

    // The three expectations describe the full state after act has run, so they are repeated even
    // for steps that must change nothing.
    struct Step
    {
        std::function<void (serial::PortChoice&)> act;
        Entries entries;        // as the chooser lists them
        std::wstring chosen;    // the entry shown as chosen; empty for none
        std::wstring opens;     // the port name a job opens; empty for none
    };

    // Both lambdas here capture by value: the inner one is stored in a Step and runs long after
    // the parameter ports is gone.
    const auto take = [] (serial::PortList ports) { return [ports] (serial::PortChoice& c) { c.takeList (ports); }; };
    // The index counts entries as the chooser shows them, including an unplugged port at the end.
    // With modem and zeta listed, pick (2) therefore means "Alpha (COM3, unplugged)".
    const auto pick = [] (std::size_t entry) { return [entry] (serial::PortChoice& c) { c.choose (entry); }; };
    const auto worked = [] (serial::PortChoice& c) { c.rememberChosen(); };

    // An empty remembered means a start with nothing remembered; otherwise it holds an identity,
    // not a display name.
    struct Case { const char* name; std::wstring remembered; std::vector<Step> steps; };

    // An unplugged port is listed after the present ones, with the word put inside its closing
    // bracket, and keeps its port name: "Alpha (COM3)" becomes "Alpha (COM3, unplugged)" and still
    // opens COM3. The entry disappears once another port is picked or the port returns. For a port
    // taken for being first, picking it again does not make it firm, so COM5 replaces COM3 when
    // the modem appears, but rememberChosen does, and COM3 then stays.
    const Case cases[] = {
        { "no ports: nothing chosen", {}, {
            { take ({}), {}, L"", L"" } } },
        { "a nameless port is not offered", {}, {
            { take (namedPorts ({ { L"", L"/dev/ghost" } })), {}, L"", L"" } } },
        { "nothing chosen: the last AT port", {}, {
            { take ({ alpha, modem, spare }), { alpha.displayName, modem.displayName, spare.displayName }, spare.displayName, L"COM7" } } },
        { "the operator's pick stays, also when an AT port comes", {}, {
            { take ({ alpha, zeta }), { alpha.displayName, zeta.displayName }, alpha.displayName, L"COM3" },
            { pick (1), { alpha.displayName, zeta.displayName }, zeta.displayName, zeta.portName },
            { take ({ alpha, modem, zeta }), { alpha.displayName, modem.displayName, zeta.displayName }, zeta.displayName, zeta.portName } } },
        { "a chosen port that goes stays chosen, as unplugged, until the operator picks another", {}, {
            { take ({ alpha, modem }), { alpha.displayName, modem.displayName }, modem.displayName, L"COM5" },
            { pick (0), { alpha.displayName, modem.displayName }, alpha.displayName, L"COM3" },
            { take ({ modem, zeta }), { modem.displayName, zeta.displayName, L"Alpha (COM3, unplugged)" }, L"Alpha (COM3, unplugged)", L"COM3" },
            { pick (2), { modem.displayName, zeta.displayName, L"Alpha (COM3, unplugged)" }, L"Alpha (COM3, unplugged)", L"COM3" },
            { take ({ zeta }), { zeta.displayName, L"Alpha (COM3, unplugged)" }, L"Alpha (COM3, unplugged)", L"COM3" },
            { pick (0), { zeta.displayName }, zeta.displayName, zeta.portName } } },
        { "an AT port that goes is not swapped for the other AT port", {}, {
            { take ({ modem, spare }), { modem.displayName, spare.displayName }, spare.displayName, L"COM7" },
            { take ({ modem }), { modem.displayName, L"Spare AT PORT (COM7, unplugged)" }, L"Spare AT PORT (COM7, unplugged)", L"COM7" },
            { take ({ modem, spare }), { modem.displayName, spare.displayName }, spare.displayName, L"COM7" } } },
        { "the chosen unit comes back under another name", {}, {
            { take ({ alpha, unit42 }), { alpha.displayName, unit42.displayName }, unit42.displayName, L"/dev/ttyUSB0" },
            { take ({ alpha }), { alpha.displayName, L"VX40 AT PORT (ttyUSB0, unplugged)" }, L"VX40 AT PORT (ttyUSB0, unplugged)", L"/dev/ttyUSB0" },
            { take ({ alpha, unit42Moved, unit43 }), { alpha.displayName, unit42Moved.displayName, unit43.displayName }, unit42Moved.displayName, L"/dev/ttyUSB1" } } },
        { "a port taken for being first gives way to an AT port that comes later", {}, {
            { take ({ alpha, zeta }), { alpha.displayName, zeta.displayName }, alpha.displayName, L"COM3" },
            { take ({ alpha, modem, zeta }), { alpha.displayName, modem.displayName, zeta.displayName }, modem.displayName, L"COM5" } } },
        { "picking again what the list picked is not yet a choice", {}, {
            { take ({ alpha, zeta }), { alpha.displayName, zeta.displayName }, alpha.displayName, L"COM3" },
            { pick (0), { alpha.displayName, zeta.displayName }, alpha.displayName, L"COM3" },
            { take ({ alpha, modem, zeta }), { alpha.displayName, modem.displayName, zeta.displayName }, modem.displayName, L"COM5" } } },
        { "a port taken for being first that goes is not listed as unplugged", {}, {
            { take ({ alpha, zeta }), { alpha.displayName, zeta.displayName }, alpha.displayName, L"COM3" },
            { take ({ zeta }), { zeta.displayName }, zeta.displayName, zeta.portName },
            { take ({}), {}, L"", L"" } } },
        { "a first port that worked keeps its place when an AT port comes", {}, {
            { take ({ alpha, zeta }), { alpha.displayName, zeta.displayName }, alpha.displayName, L"COM3" },
            { worked, { alpha.displayName, zeta.displayName }, alpha.displayName, L"COM3" },
            { take ({ alpha, modem, zeta }), { alpha.displayName, modem.displayName, zeta.displayName }, alpha.displayName, L"COM3" } } },
        { "the port used last time comes before an AT port, under its new name too", unit42.identity(), {
            { take ({ unit42Moved, unit43 }), { unit42Moved.displayName, unit43.displayName }, unit42Moved.displayName, L"/dev/ttyUSB1" } } },
        { "the port used last time is not there yet: the first port, until it comes", unit42.identity(), {
            { take ({ alpha, zeta }), { alpha.displayName, zeta.displayName }, alpha.displayName, L"COM3" },
            { take ({ alpha, unit42, zeta }), { alpha.displayName, unit42.displayName, zeta.displayName }, unit42.displayName, L"/dev/ttyUSB0" } } },
        { "the operator's pick comes before the port used last time", unit42.identity(), {
            { take ({ alpha, zeta }), { alpha.displayName, zeta.displayName }, alpha.displayName, L"COM3" },
            { pick (1), { alpha.displayName, zeta.displayName }, zeta.displayName, zeta.portName },
            { take ({ alpha, unit42, zeta }), { alpha.displayName, unit42.displayName, zeta.displayName }, zeta.displayName, zeta.portName } } },
    };

    for (const auto& c : cases)
    {
        // One object lives through all steps of a case, since what a list does depends on the
        // lists and picks before it.
        serial::PortChoice choice (c.remembered);
        int number = 0;

        for (const auto& step : c.steps)
        {
            // The name is made a std::string first because two C strings cannot be joined with +.
            // The count is raised before use, so steps are numbered from 1.
            SCOPED_TRACE (std::string (c.name) + ", step " + std::to_string (++number));
            step.act (choice);

            const auto entries = choice.entries();
            EXPECT_EQ (entries, step.entries);

            const auto chosenEntry = choice.chosenEntry();
            // An empty expected name means no chosen entry. The ASSERT guards the dereference
            // below, as the next one guards the index into entries.
            ASSERT_EQ (chosenEntry.has_value(), ! step.chosen.empty());
            if (chosenEntry.has_value())
            {
                ASSERT_LT (*chosenEntry, entries.size());
                EXPECT_EQ (entries[*chosenEntry], step.chosen);
            }

            // An unplugged port is still a chosen one, so chosen() is not null for it and its last
            // port name is what a job would try.
            EXPECT_EQ (choice.chosen() != nullptr ? choice.chosen()->portName : std::wstring(), step.opens);
            // The expected flag is read off the expected label, so a case cannot list a port as
            // unplugged while the flag says otherwise.
            EXPECT_EQ (choice.chosenIsUnplugged(), step.chosen.find (L"unplugged)") != std::wstring::npos);
        }
    }
}

// rememberChosen returns the identity it has stored, or nothing if there is no chosen port or the
// chosen one is unplugged. In the latter case the identity stored earlier has to survive.
TEST (PortChoice, APortThatWorkedIsRememberedUnlessItIsUnplugged)
{
    const auto unit42 = usbUnit (L"VX40 AT PORT (ttyUSB0)", L"/dev/ttyUSB0", L"42");
    const auto unit43 = usbUnit (L"VX40 AT PORT (ttyUSB2)", L"/dev/ttyUSB2", L"43");

    serial::PortChoice choice;
    EXPECT_FALSE (choice.rememberChosen().has_value()) << "nothing chosen";

    // Both are AT ports, so the later one, unit43, is taken without any pick.
    choice.takeList ({ unit42, unit43 });
    EXPECT_EQ (choice.rememberChosen(), unit43.identity());
    EXPECT_EQ (choice.rememberedIdentity(), unit43.identity());

    choice.takeList ({ unit42 });
    // Without this state the next check would prove nothing, because a present port does get
    // remembered.
    ASSERT_TRUE (choice.chosenIsUnplugged());
    EXPECT_FALSE (choice.rememberChosen().has_value()) << "a job on an unplugged port never worked";
    EXPECT_EQ (choice.rememberedIdentity(), unit43.identity());

    // A new start remembering it takes it again, wherever it is listed.
    serial::PortChoice nextRun (choice.rememberedIdentity());
    // The port on ttyUSB9 is the last AT port and would win if nothing were remembered, so getting
    // ttyUSB2 shows that the remembered identity decided.
    nextRun.takeList ({ unit43, usbUnit (L"VX40 AT PORT (ttyUSB9)", L"/dev/ttyUSB9", L"44") });
    ASSERT_NE (nextRun.chosen(), nullptr);
    EXPECT_EQ (nextRun.chosen()->portName, L"/dev/ttyUSB2");
}

// Between holdForJob and releaseAfterJob, askForList answers false and only notes the wish;
// releaseAfterJob then reports whether there was one. This keeps the list from changing under a
// running job without losing the request.
TEST (PortChoice, AJobHoldsTheListAndTakesAWantedOneWhenItEnds)
{
    serial::PortChoice choice;
    // Granted at once, so it leaves no wish behind, which the release on the next line confirms.
    EXPECT_TRUE (choice.askForList());
    EXPECT_FALSE (choice.releaseAfterJob()) << "no job, nothing wanted";

    choice.holdForJob();
    EXPECT_FALSE (choice.releaseAfterJob()) << "no list was asked for during the job";

    choice.holdForJob();
    EXPECT_FALSE (choice.askForList());
    // Asking twice during a job adds up to a single wish: the release reports it once, and a
    // second release has nothing left to report.
    EXPECT_FALSE (choice.askForList());
    EXPECT_TRUE (choice.releaseAfterJob()) << "asked for during the job: list the ports now";
    EXPECT_TRUE (choice.askForList());
    EXPECT_FALSE (choice.releaseAfterJob()) << "taken once";
}

//==============================================================================
// What vx40ctl makes of the rule: the port to open, or what it tells a script
// that has to name one.

TEST (PortSelection, NamedPortOrTheOnlyCandidateElseTheCandidatesAreListed)
{
    // Alpha is no candidate beside the AT ports, yet a case below still selects it by its path:
    // the AT rule narrows only the choice made without a name.
    const auto twoAtPorts = namedPorts ({
        { L"Alpha (ttyUSB0)", L"/dev/ttyUSB0" },
        { L"Modem AT PORT (ttyUSB2)", L"/dev/ttyUSB2" },
        { L"Zeta AT PORT (ttyUSB5)", L"/dev/ttyUSB5" },
    });

    // Each row expects either a port name or a problem, never both.
    struct Case
    {
        const char* name;
        serial::PortList ports;
        std::optional<std::string> requested;   // --port, UTF-8
        std::wstring portName;
        std::string problem;
    };

    // A request that matches no listed port is passed on unchanged as the port name, so a path
    // missing from the list can still be opened. In the UTF-8 row the request spells the letter as
    // the bytes c3 a4 while the list holds one wide character, so the two match only after
    // conversion.
    const Case cases[] = {
        { "no port at all", {}, std::nullopt, L"",
          "no serial port found: connect the device, or name its port with --port\n" },
        { "the only port", namedPorts ({ { L"Serial Port (ttyS0)", L"/dev/ttyS0" } }), std::nullopt, L"/dev/ttyS0", "" },
        { "the only AT port", namedPorts ({ { L"Alpha (ttyUSB0)", L"/dev/ttyUSB0" }, { L"Modem AT PORT (ttyUSB2)", L"/dev/ttyUSB2" } }),
          std::nullopt, L"/dev/ttyUSB2", "" },
        { "two plain ports",
          namedPorts ({ { L"Serial Port (ttyS0)", L"/dev/ttyS0" }, { L"Serial Port (ttyS1)", L"/dev/ttyS1" } }), std::nullopt, L"",
          "2 ports could be the device; name one with --port (display name or path):\n"
          "  Serial Port (ttyS0)\t/dev/ttyS0\n"
          "  Serial Port (ttyS1)\t/dev/ttyS1\n" },
        { "two AT ports: only they are candidates", twoAtPorts, std::nullopt, L"",
          "2 ports could be the device; name one with --port (display name or path):\n"
          "  Modem AT PORT (ttyUSB2)\t/dev/ttyUSB2\n"
          "  Zeta AT PORT (ttyUSB5)\t/dev/ttyUSB5\n" },
        { "named by display name", twoAtPorts, "Zeta AT PORT (ttyUSB5)", L"/dev/ttyUSB5", "" },
        { "named by path", twoAtPorts, "/dev/ttyUSB0", L"/dev/ttyUSB0", "" },
        { "a path the list does not show", twoAtPorts, "/dev/serial/by-id/usb-Orvek_VX40-if02", L"/dev/serial/by-id/usb-Orvek_VX40-if02", "" },
        { "a display name in UTF-8", namedPorts ({ { L"Ger\u00e4t AT PORT (ttyACM0)", L"/dev/ttyACM0" }, { L"Other AT PORT", L"/dev/x" } }),
          "Ger\xc3\xa4t AT PORT (ttyACM0)", L"/dev/ttyACM0", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto selection = cli::selectPort (c.requested, c.ports);

        EXPECT_EQ (selection.portName, c.portName);
        // The whole message is compared, including the tab between name and path that lets a
        // script split the lines.
        EXPECT_EQ (selection.problem, c.problem);
    }
}

// Goes both ways: short names must select the right port, and the labels and file names made from
// a selected port must select that port again.
TEST (PortSelection, TheNamesVx40ctlGivesAPortInItsLinesSelectIt)
{
    serial::PortInfo byId = namedPort (L"VX40 AT PORT (ttyUSB2)", L"/dev/ttyUSB2");
    byId.usbVendorId = 0x1e0e;
    byId.usbProductId = 0x9001;
    byId.serialNumber = L"ABC123";
    byId.interfaceNumber = 2;
    byId.stablePath = L"/dev/serial/by-id/usb-Orvek_VX40_ABC123-if02-port0";

    // Without a serial number, its short name "ttyUSB5" is what the table below uses to reach it.
    serial::PortInfo noSerial = namedPort (L"Modem (ttyUSB5)", L"/dev/ttyUSB5");
    noSerial.usbVendorId = 0x0403;
    noSerial.usbProductId = 0x6001;

    // Two clashes are built in. "ttyS7" is one port's display name and the end of another's path,
    // and "ttyACM0" ends the paths of two ports, neither of which has it as its display name.
    serial::PortList ports = {
        byId,
        noSerial,
        namedPort (L"VX40 AT PORT 1 (virtual)", L"/run/user/1000/vx40-ports/VX40_AT_PORT_1"),
        namedPort (L"ACM (ttyACM0)", L"/dev/ttyACM0"),
        namedPort (L"Bench ACM (virtual)", L"/run/user/1000/vx40-ports/ttyACM0"),
        namedPort (L"ttyS7", L"/dev/ttyS0"),   // a display name that looks like another port's label
        namedPort (L"Serial (ttyS7)", L"/dev/ttyS7"),
    };

    struct Case
    {
        std::string requested;
        std::wstring portName;
        std::string problem;
    };

    // A serial number in brackets has to match: with ABC124 the request does not fall back to
    // ttyUSB2 but is passed on whole. "ttyACM0" gives an error because no display name settles it,
    // unlike "ttyS7".
    const Case cases[] = {
        { "VX40_AT_PORT_1", L"/run/user/1000/vx40-ports/VX40_AT_PORT_1", "" },
        { "ttyUSB2 [serial ABC123]", L"/dev/ttyUSB2", "" },
        { "ttyUSB2", L"/dev/ttyUSB2", "" },
        { "usb-Orvek_VX40_ABC123-if02-port0", L"/dev/ttyUSB2", "" },   // as its files in a folder are named
        { "ttyUSB5", L"/dev/ttyUSB5", "" },
        { "ttyS7", L"/dev/ttyS0", "" },                                // a display name comes first
        { "ttyUSB9", L"ttyUSB9", "" },                                 // no port's: opened as it is
        { "ttyUSB2 [serial ABC124]", L"ttyUSB2 [serial ABC124]", "" },
        { "ttyACM0", L"",
          "--port ttyACM0: 2 ports go by that name; name one by its display name or path:\n"
          "  ACM (ttyACM0)\t/dev/ttyACM0\n"
          "  Bench ACM (virtual)\t/run/user/1000/vx40-ports/ttyACM0\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        const auto selection = cli::selectPort (c.requested, ports);
        EXPECT_EQ (selection.portName, c.portName);
        EXPECT_EQ (selection.problem, c.problem);

        // The first name is a plain path that always resolves, so the count is 2 if the second
        // resolves too. If it does not, the result is 0, not 1: the good target is dropped as
        // well.
        const auto targets = cli::selectTargets ({ "/dev/ttyS7", c.requested }, false, ports);
        EXPECT_EQ (targets.problem, c.problem);
        EXPECT_EQ (targets.targets.size(), c.problem.empty() ? 2u : 0u) << "a problem with one name ends the choice";
    }

    // Every label a run prints, and every per-device file name, leads back to its port.
    const serial::PortList distinct (ports.begin(), ports.begin() + 3);

    for (const auto& port : distinct)
    {
        // The wide path is narrowed character by character, which is enough for the ASCII paths
        // used here. If no target came back, at (0) throws instead of reading past the end.
        const auto target = cli::selectTargets ({ std::string (port.portName.begin(), port.portName.end()) }, false, distinct).targets.at (0);
        const auto fileName = cli::perDeviceFileName (target, "gong.mp3");
        // Cuts the nine characters of "-gong.mp3" off the end, which leaves the part that names
        // the device.
        const auto stem = fileName.substr (0, fileName.size() - std::string ("-gong.mp3").size());

        for (const auto& name : { target.label, stem })
        {
            SCOPED_TRACE (name);
            EXPECT_EQ (cli::selectPort (name, distinct).portName, port.portName);
        }
    }
}

} // namespace vx40::test

