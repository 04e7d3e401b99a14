// vx40-sim: serves a directory as the files of a VX40 device on a pseudo-terminal.

#include "DeviceSimulator.h"
#include "SimulatorCommandLine.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include <time.h>

// Turns the command line into simulator options, then keeps a DeviceSimulator alive until SIGINT,
// SIGTERM or SIGHUP arrives. Options are applied in the order given, and the first bad one ends
// the run before a simulator is built. While serving, the loop polls for a dropped line and
// reconnects it after about two seconds. The exit status is 0 after help or a stop signal, 1 after
// an exception and 2 for a usage error.
int main (int argc, char** argv)
{
    using namespace vx40;
    using namespace vx40::sim;

    SimulatorCommandLine line;
    auto& options = line.options;
    const auto printUsage = [] (std::ostream& out) { out << simulatorUsage(); };

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h")
        {
            printUsage (std::cout);
            return 0;
        }

        // Comes before the lookup, so a last word without a value gets this message whether or not
        // it names an option.
        if (i + 1 >= argc)
        {
            std::cerr << "vx40-sim: " << argument << " needs a value (or is unknown)\n";
            printUsage (std::cerr);
            return 2;
        }
        // The next word is taken whatever it looks like: "--dir --help" passes "--help" as the
        // value and prints no help.
        const std::string value = argv[++i];

        const auto* option = findSimulatorOption (argument);
        if (option == nullptr)
        {
            std::cerr << "vx40-sim: unknown option " << argument << "\n";
            printUsage (std::cerr);
            return 2;
        }

        if (! option->apply (line, value))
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
        if (line.strayLine)
            simulator.setStrayLine (*line.strayLine);
        std::cout << "vx40-sim: serving " << options.fileDirectory << " on " << simulator.linkPath()
                  << " (-> " << simulator.slavePath() << ")";
        if (options.fault != Fault::none)
            std::cout << " with fault " << faultName (options.fault);
        // endl flushes, so a program reading this through a pipe sees the paths at once.
        std::cout << std::endl;

        using Clock = std::chrono::steady_clock;
        // Empty while the line is up; otherwise the time a tick first found it dropped.
        std::optional<Clock::time_point> droppedSince;
        for (;;)
        {
            const timespec tick { 0, 200 * 1000 * 1000 };
            const int signal = sigtimedwait (&stopSignals, nullptr, &tick);
            // A timeout returns -1, which falls through to the line check, so that check runs
            // about every 200 ms.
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
                // The paths are asked for again after reconnect(), not reused from the start
                // message.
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
