// vx40-sim: serves a directory as the files of a VX40 device on a pseudo-terminal.

#include "DeviceSimulator.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include <time.h>

namespace vx40::sim
{

namespace
{

void printUsage (std::ostream& out)
{
    out << "usage: vx40-sim --dir DIR [--link PATH] [--rate BYTES_PER_SEC|0] [--fault NAME]\n"
           "                [--late-ms N] [--stray-line TEXT] [--log FILE]\n"
           "                [--maker TEXT] [--model TEXT] [--firmware TEXT] [--serial TEXT]\n"
           "                [--identity plain|named]\n"
           "\n"
           "Plays a VX40 device on a pseudo-terminal until SIGINT or SIGTERM.\n"
           "  --dir DIR     directory holding the device's files (created when missing)\n"
           "  --link PATH   symlink to the port (default: "
        << virtualPortDirectory()
        << "/VX40_AT_PORT)\n"
           "  --rate N      line rate in bytes a second, both directions (default 11520 =\n"
           "                115200 baud 8N1; 0 = as fast as possible)\n"
           "  --fault NAME  misbehave in one way (default none)\n"
           "  --late-ms N   the delay of the late faults (lateAnswers, lateOpenResult,\n"
           "                lateConnect, errorAfterReadData) in milliseconds (default\n"
           "                1500); --delay-ms N too\n"
           "  --stray-line TEXT\n"
           "                the line that --fault strayLine sends, framed by CR LF\n"
           "                (default OK)\n"
           "  --log FILE    append every command line received to FILE\n"
           "  --maker, --model, --firmware, --serial TEXT\n"
           "                the answers to AT+GMI, AT+GMM, AT+GMR, AT+GSN (default Orvek,\n"
           "                VX40, 1.0.0-sim, SIM00001); an empty one is answered ERROR\n"
           "  --identity plain|named\n"
           "                answer them as \"Orvek\" (default) or \"+GMI: Orvek\"\n"
           "\n"
           "Faults:";
    for (const auto fault : allFaults())
        out << ' ' << faultName (fault);
    out << "\n"
           "After dropMidTransfer has closed the line, the port comes back two seconds later.\n";
}

bool parseUnsigned (const std::string& text, uint32_t& value)
{
    if (text.empty() || text.find_first_not_of ("0123456789") != std::string::npos || text.size() > 9)
        return false;
    value = static_cast<uint32_t> (std::stoul (text));
    return true;
}

} // namespace

} // namespace vx40::sim

int main (int argc, char** argv)
{
    using namespace vx40;
    using namespace vx40::sim;

    SimulatorOptions options;
    std::optional<std::string> strayLine;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h")
        {
            printUsage (std::cout);
            return 0;
        }

        if (i + 1 >= argc)
        {
            std::cerr << "vx40-sim: " << argument << " needs a value (or is unknown)\n";
            printUsage (std::cerr);
            return 2;
        }
        const std::string value = argv[++i];

        bool good = true;
        if (argument == "--dir")
            options.fileDirectory = value;
        else if (argument == "--link")
            options.linkPath = value;
        else if (argument == "--rate")
            good = parseUnsigned (value, options.bytesPerSecond);
        else if (argument == "--late-ms" || argument == "--delay-ms")
            good = parseUnsigned (value, options.lateAnswerMs);
        else if (argument == "--stray-line")
            strayLine = "\r\n" + value + "\r\n";
        else if (argument == "--log")
            options.logFile = value;
        else if (argument == "--maker")
            options.maker = value;
        else if (argument == "--model")
            options.model = value;
        else if (argument == "--firmware")
            options.firmware = value;
        else if (argument == "--serial")
            options.serialNumber = value;
        else if (argument == "--identity")
        {
            good = value == "plain" || value == "named";
            options.identityNamed = value == "named";
        }
        else if (argument == "--fault")
        {
            const auto fault = faultFromName (value);
            good = fault.has_value();
            if (fault)
                options.fault = *fault;
        }
        else
        {
            std::cerr << "vx40-sim: unknown option " << argument << "\n";
            printUsage (std::cerr);
            return 2;
        }

        if (! good)
        {
            std::cerr << "vx40-sim: bad value for " << argument << ": " << value << "\n";
            printUsage (std::cerr);
            return 2;
        }
    }

    if (options.fileDirectory.empty())
    {
        std::cerr << "vx40-sim: --dir is required\n";
        printUsage (std::cerr);
        return 2;
    }

    // Block the stop signals before the serving thread starts, so that it
    // inherits the mask and only the wait below receives them.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGINT);
    sigaddset (&stopSignals, SIGTERM);
    sigaddset (&stopSignals, SIGHUP);
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);

    try
    {
        DeviceSimulator simulator (options);
        if (strayLine)
            simulator.setStrayLine (*strayLine);
        std::cout << "vx40-sim: serving " << options.fileDirectory << " on " << simulator.linkPath()
                  << " (-> " << simulator.slavePath() << ")";
        if (options.fault != Fault::none)
            std::cout << " with fault " << faultName (options.fault);
        std::cout << std::endl;

        using Clock = std::chrono::steady_clock;
        std::optional<Clock::time_point> droppedSince;
        for (;;)
        {
            const timespec tick { 0, 200 * 1000 * 1000 };
            const int signal = sigtimedwait (&stopSignals, nullptr, &tick);
            if (signal > 0)
                break;

            if (! simulator.lineDropped())
            {
                droppedSince.reset();
                continue;
            }
            if (! droppedSince)
            {
                droppedSince = Clock::now();
                std::cout << "vx40-sim: line dropped" << std::endl;
            }
            else if (Clock::now() - *droppedSince >= std::chrono::seconds (2))
            {
                simulator.reconnect();
                droppedSince.reset();
                std::cout << "vx40-sim: line back on " << simulator.linkPath() << " (-> "
                          << simulator.slavePath() << ")" << std::endl;
            }
        }
        std::cout << "vx40-sim: stopped" << std::endl;
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
