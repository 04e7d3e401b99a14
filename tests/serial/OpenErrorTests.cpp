// The status-line texts of a port that would not open. Operators and their
// scripts match them, so each is checked to the letter (spacing, the line
// feed and the tab included) for every reason at every step.
//
// Built into the Linux and the Windows suite alike: the texts do not depend
// on the operating system.

#include "serial/SerialPort.h"

#include <gtest/gtest.h>

namespace vx40::test
{

namespace
{
    const std::string portMissing     = "[ERROR]:Specified port does not exist";
    const std::string portOpenFailed  = "[ERROR]:Error opening serial port";
    const std::string noSettings      = "[ERROR]:error getting comm state";
    const std::string settingsRefused = "[ERROR]: error setting comm state. \n\t"
                                        "One of these parameters couldn't be set: "
                                        "{BaudRate, ByteSize, StopBits, Parity, fOutxCtsFlow, fOutxDsrFlow}";
    const std::string timeoutsRefused = "[ERROR]: error setting timeouts";
}

TEST (DescribeOpenError, OpeningTellsOnlyAMissingPortApart)
{
    // A port that is not there, and one whose hardware went while its name
    // stayed (an unplugged adapter), both "do not exist"; every other refusal
    // to open is the one general text.
    struct Case { serial::OpenFailure reason; const std::string& text; };
    const Case cases[] =
    {
        { serial::OpenFailure::notFound,         portMissing },
        { serial::OpenFailure::gone,             portMissing },
        { serial::OpenFailure::busy,             portOpenFailed },
        { serial::OpenFailure::permissionDenied, portOpenFailed },
        { serial::OpenFailure::notSerialPort,    portOpenFailed },
        { serial::OpenFailure::other,            portOpenFailed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.reason));
        EXPECT_EQ (serial::describeOpenError (serial::OpenError { c.reason, serial::OpenStep::open, 2 }), c.text);
    }
}

TEST (DescribeOpenError, AfterOpeningTheStepAloneDecides)
{
    // Whatever the reason: a port held elsewhere that refuses the claim reads
    // like any other refusal to open, and a line whose adapter went while its
    // settings were read is still "error getting comm state".
    struct Case { serial::OpenStep step; const char* name; const std::string& text; };
    const Case cases[] =
    {
        { serial::OpenStep::claim,         "claim",         portOpenFailed },
        { serial::OpenStep::readSettings,  "readSettings",  noSettings },
        { serial::OpenStep::applySettings, "applySettings", settingsRefused },
        { serial::OpenStep::setTimeouts,   "setTimeouts",   timeoutsRefused },
    };

    const serial::OpenFailure reasons[] = { serial::OpenFailure::notFound, serial::OpenFailure::busy, serial::OpenFailure::permissionDenied,
                                    serial::OpenFailure::notSerialPort, serial::OpenFailure::gone, serial::OpenFailure::other };

    for (const auto& c : cases)
        for (const auto reason : reasons)
        {
            SCOPED_TRACE (std::string (c.name) + ", reason " + std::to_string (static_cast<int> (reason)));
            EXPECT_EQ (serial::describeOpenError (serial::OpenError { reason, c.step, 5 }), c.text);

            // A cause found on the system follows the text whole, after a colon.
            EXPECT_EQ (serial::describeOpenError (serial::OpenError { reason, c.step, 5, "not a serial port" }), c.text + ": not a serial port");
        }
}

} // namespace vx40::test
