#pragma once

// vx40ctl run as a program against several simulated devices at once, each
// behind a link of its own in the virtual-port folder, with a job log and a
// working directory of the test's own.

#include "ChildProcess.h"
#include "SimulatorOnPseudoTerminal.h"
#include "TemporaryDirectory.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace vx40::test
{

namespace fleet
{
    namespace fs = std::filesystem;

    constexpr uint32_t lineRate = 11520;   // 115200 baud, 8N1

    // Several simulated devices at the line rate, and a close each takes only
    // once its device has finished the answer it is sending.
    constexpr auto deviceWaitLimit = std::chrono::seconds (20);

    /** Each line parsed as a JSON object; a line that does not parse fails the test. */
    inline std::vector<juce::var> jsonLines (const std::string& text)
    {
        std::vector<juce::var> objects;
        for (const auto& line : linesOf (text))
        {
            juce::var parsed;
            EXPECT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (line.c_str()), parsed).wasOk()) << line;
            EXPECT_TRUE (parsed.isObject()) << line;
            objects.push_back (parsed);
        }
        return objects;
    }

    inline std::string field (const juce::var& object, const char* name)   { return object[name].toString().toStdString(); }

    /** Devices on one machine as vx40ctl sees them: each simulated device linked
        into the virtual-port directory under its own name, e.g. VX40_AT_PORT_1
        ("VX40 AT PORT 1 (virtual)"). The child's job log goes to a folder of
        the fleet's own. */
    struct Fleet
    {
        explicit Fleet (std::vector<std::string> names)
        {
            ::mkdir (runtime.c_str(), 0700);
            ::mkdir ((runtime / "vx40-ports").c_str(), 0700);
            fs::create_directory (work);

            for (const auto& name : names)
            {
                auto& device = devices.emplace_back (lineRate);
                fs::create_symlink (device.simulator.slavePath(), link (name));
                linkNames.push_back (name);
            }
        }

        std::string link (const std::string& name) const   { return (runtime / "vx40-ports" / name).string(); }

        SimulatorOnPseudoTerminal& device (std::size_t i)   { return *std::next (devices.begin(), static_cast<long> (i)); }

        ChildSetup setup (std::vector<std::string> arguments) const
        {
            ChildSetup s;
            s.arguments = std::move (arguments);
            s.environment["XDG_RUNTIME_DIR"] = runtime.string();
            s.environment["XDG_STATE_HOME"] = state.string();
            s.workingDirectory = work.string();
            return s;
        }

        ChildResult run (std::vector<std::string> arguments) const   { return runChild (VX40CTL_PROGRAM, setup (std::move (arguments))); }

        std::vector<juce::var> logLines() const
        {
            const auto path = state / "vx40-configurator" / "jobs.log";
            return fs::exists (path) ? jsonLines (fileContents (path)) : std::vector<juce::var> {};
        }

        bool anyDeviceHeardAnything()
        {
            return std::any_of (devices.begin(), devices.end(), [] (const SimulatorOnPseudoTerminal& d) { return ! d.commands().empty(); });
        }

        TemporaryDirectory scratch { "vx40-fleet" };
        const fs::path runtime = scratch / "runtime";
        const fs::path state = scratch / "state";
        const fs::path work = scratch / "work";
        std::list<SimulatorOnPseudoTerminal> devices;   // not copied or moved: each owns its simulator
        std::vector<std::string> linkNames;
    };

} // namespace

} // namespace vx40::test
