#include "SerialPort.h"

namespace vx40::serial
{

namespace
{
    /** The text of the step that failed. Operators and their scripts match these
        texts, spacing included, so they stay exactly as the program has always
        shown them. Opening tells only "not there" apart from every other
        refusal; after that the step alone decides. */
    std::string stepText (const OpenError& error)
    {
        // A network port's failures have texts of their own, whatever the step.
        switch (error.reason)
        {
            case OpenFailure::invalidPortName:   return "[ERROR]:Invalid port name";
            case OpenFailure::hostNotFound:      return "[ERROR]:Host not found";
            case OpenFailure::connectionRefused: return "[ERROR]:Connection refused";
            case OpenFailure::connectTimeout:    return "[ERROR]:Connection timed out";
            case OpenFailure::notRfc2217:        return "[ERROR]:No RFC 2217 server";
            case OpenFailure::telnetOnRawPort:   return "[ERROR]:Telnet server on a raw port";
            case OpenFailure::settingsRefused:   break;   // the comm-state text below
            case OpenFailure::answerTooLong:     break;
            case OpenFailure::notFound:
            case OpenFailure::busy:
            case OpenFailure::permissionDenied:
            case OpenFailure::notSerialPort:
            case OpenFailure::tooManyOpenFiles:
            case OpenFailure::gone:
            case OpenFailure::other:             break;
        }

        switch (error.step)
        {
            case OpenStep::open:
                if (error.reason == OpenFailure::notFound || error.reason == OpenFailure::gone)
                    return "[ERROR]:Specified port does not exist";
                return "[ERROR]:Error opening serial port";

            case OpenStep::claim:
                return "[ERROR]:Error opening serial port";

            case OpenStep::readSettings:
                return "[ERROR]:error getting comm state";

            case OpenStep::applySettings:
                return "[ERROR]: error setting comm state. \n\t"
                       "One of these parameters couldn't be set: "
                       "{BaudRate, ByteSize, StopBits, Parity, fOutxCtsFlow, fOutxDsrFlow}";

            case OpenStep::setTimeouts:
                return "[ERROR]: error setting timeouts";
        }

        return "[ERROR]:Error opening serial port";
    }
}

std::string describeOpenError (const OpenError& error)
{
    // The known text stays whole at the start, so that what matches it still
    // does; the cause follows it.
    auto text = stepText (error);

    if (! error.cause.empty())
        text += ": " + error.cause;

    return text;
}

} // namespace vx40::serial
