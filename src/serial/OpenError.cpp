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
