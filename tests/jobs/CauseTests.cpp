// The causes' names, which scripts and old log lines depend on: each names
// one cause and leads back to it, and the README lists every one of them.

#include <jobs/Cause.h>
#include <jobs/JobStatus.h>

#include "TestBytes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vx40::test
{

using namespace vx40::jobs;

TEST (Causes, EveryCauseHasOneNameThatLeadsBackToItAndTheReadmeListsIt)
{
    const auto readme = fileContents (VX40_README);
    std::set<std::string> names;

    // The loop steps through the enum by number, so it relies on the causes having consecutive
    // values with none first and other last. A cause declared after other would go unchecked here.
    for (auto i = static_cast<int> (Cause::none); i <= static_cast<int> (Cause::other); ++i)
    {
        const auto cause = static_cast<Cause> (i);
        const std::string name = causeName (cause);

        EXPECT_FALSE (name.empty()) << i;
        // The second member of what insert returns is false when the set already holds the name,
        // so two causes sharing one name fail here even if the lookup below happens to find the
        // right one for the first.
        EXPECT_TRUE (names.insert (name).second) << name << " names two causes";
        EXPECT_EQ (causeFromName (name), cause) << name;

        // Listed as "| `name` | meaning |" in the causes' table.
        EXPECT_NE (readme.find ("| `" + name + "` |"), std::string::npos) << name << " is not in the README's list";
    }

    EXPECT_STREQ (causeName (Cause::busy), "busy");
    EXPECT_STREQ (causeName (Cause::localMissing), "localMissing");
    EXPECT_STREQ (causeName (Cause::other), "other");

    // The lookup has to be exact: no text at all, a capital letter, a hyphenated spelling and a
    // trailing space must each come back empty rather than as a near match.
    for (const auto* unknown : { "", "Busy", "local-missing", "busy " })
        EXPECT_FALSE (causeFromName (unknown).has_value()) << '"' << unknown << '"';
}

TEST (Causes, EveryPortFailureHasTheCauseOfItsOwnName)
{
    using serial::OpenFailure;

    // The failures are listed by hand, so a new one has to be added here to be checked.
    // OpenFailure::other stays out because it alone may map to Cause::other.
    for (const auto failure : { OpenFailure::notFound, OpenFailure::busy, OpenFailure::permissionDenied,
                                OpenFailure::notSerialPort, OpenFailure::gone, OpenFailure::invalidPortName,
                                OpenFailure::hostNotFound, OpenFailure::connectionRefused, OpenFailure::connectTimeout,
                                OpenFailure::notRfc2217, OpenFailure::settingsRefused, OpenFailure::telnetOnRawPort,
                                OpenFailure::tooManyOpenFiles })
    {
        const auto cause = portCause (failure);
        EXPECT_NE (cause, Cause::other) << static_cast<int> (failure);
        // This comparison rests on the order of the enum: port causes have to be declared before
        // noAnswer.
        EXPECT_LT (cause, Cause::noAnswer) << causeName (cause) << " is no port cause";
    }

    EXPECT_STREQ (causeName (portCause (OpenFailure::telnetOnRawPort)), "telnetOnRawPort");
    EXPECT_STREQ (causeName (portCause (OpenFailure::connectTimeout)), "connectTimeout");
    EXPECT_STREQ (causeName (portCause (OpenFailure::tooManyOpenFiles)), "tooManyOpenFiles");
    EXPECT_EQ (portCause (OpenFailure::other), Cause::other);   // never guessed
}

TEST (Causes, TheStatusOfAPortFailureIsThePortLayersTextWhateverTheCause)
{
    StatusDetails details;
    details.stage = Stage::openingPort;
    details.portText = "[ERROR]:Error opening serial port: in use by cutecom (process 4242)";

    for (const auto cause : { Cause::busy, Cause::other, Cause::hostNotFound })
        EXPECT_EQ (statusText (JobStep::writeGong, cause, details), details.portText) << causeName (cause);
}

} // namespace vx40::test
