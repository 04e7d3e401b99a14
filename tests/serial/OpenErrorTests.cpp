// The status-line texts of a port that would not open. Operators and their
// scripts match them, so each is checked to the letter (spacing, the line
// feed and the tab included) for every reason at every step.
//
// Built into the Linux and the Windows suite alike: the texts do not depend
// on the operating system.

#include "serial/SerialPort.h"

#include <gtest/gtest.h>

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
    struct Case { OpenFailure reason; const std::string& text; };
    const Case cases[] =
    {
        { OpenFailure::notFound,         portMissing },
        { OpenFailure::gone,             portMissing },
        { OpenFailure::busy,             portOpenFailed },
        { OpenFailure::permissionDenied, portOpenFailed },
        { OpenFailure::notSerialPort,    portOpenFailed },
        { OpenFailure::other,            portOpenFailed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.reason));
        EXPECT_EQ (describeOpenError (OpenError { c.reason, OpenStep::open, 2 }), c.text);
    }
}

TEST (DescribeOpenError, AfterOpeningTheStepAloneDecides)
{
    // Whatever the reason: a port held elsewhere that refuses the claim reads
    // like any other refusal to open, and a line whose adapter went while its
    // settings were read is still "error getting comm state".
    struct Case { OpenStep step; const char* name; const std::string& text; };
    const Case cases[] =
    {
        { OpenStep::claim,         "claim",         portOpenFailed },
        { OpenStep::readSettings,  "readSettings",  noSettings },
        { OpenStep::applySettings, "applySettings", settingsRefused },
        { OpenStep::setTimeouts,   "setTimeouts",   timeoutsRefused },
    };

    const OpenFailure reasons[] = { OpenFailure::notFound, OpenFailure::busy, OpenFailure::permissionDenied,
                                    OpenFailure::notSerialPort, OpenFailure::gone, OpenFailure::other };

    for (const auto& c : cases)
        for (const auto reason : reasons)
        {
            SCOPED_TRACE (std::string (c.name) + ", reason " + std::to_string (static_cast<int> (reason)));
            EXPECT_EQ (describeOpenError (OpenError { reason, c.step, 5 }), c.text);

            // A cause found on the system follows the text whole, after a colon.
            EXPECT_EQ (describeOpenError (OpenError { reason, c.step, 5, "not a serial port" }), c.text + ": not a serial port");
        }
}
