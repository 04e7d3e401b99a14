#pragma once

// The device simulator (vx40-sim's DeviceSimulator, in this process) on a
// pseudo-terminal, with its files in a fresh temporary directory and its port
// link beside them, for tests that drive the configurator's own code against
// a device on a serial line, in real time. The same device model in memory on
// a simulated clock is ModelOnSimulatedPort; answers no model gives come from
// ScriptedPseudoTerminal.

#include "DeviceSimulator.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vx40::test
{

/** Who a simulated unit says it is (the simulator's --maker, --model, --firmware, --serial). */
struct SimulatedIdentity
{
    std::string maker = "Orvek";
    std::string model = "VX40";
    std::string firmware = "1.0.0-sim";
    std::string serialNumber = "SIM00001";
};

class SimulatorOnPseudoTerminal
{
public:
    explicit SimulatorOnPseudoTerminal (uint32_t bytesPerSecond = 0, sim::Fault fault = sim::Fault::none,
                              const SimulatedIdentity& identity = SimulatedIdentity())
        : scratch ("vx40-test"),
          directory (scratch.path()),
          simulator (options (directory, bytesPerSecond, fault, identity))
    {
    }

    /** The name under which the configurator opens the port. */
    std::wstring portName() const
    {
        const auto path = simulator.linkPath();
        return std::wstring (path.begin(), path.end());
    }

    std::filesystem::path filePath (const std::string& name) const   { return directory / "files" / name; }
    bool hasFile (const std::string& name) const                     { return std::filesystem::exists (filePath (name)); }

    std::string file (const std::string& name) const                           { return fileContents (filePath (name)); }
    void putFile (const std::string& name, const std::string& content) const   { writeFileContents (filePath (name), content); }

    std::vector<std::string> commands() const   { return simulator.commandLog(); }

    bool received (const std::string& command) const
    {
        for (const auto& line : simulator.commandLog())
            if (line == command)
                return true;
        return false;
    }

    bool receivedAnyStartingWith (const std::string& prefix) const
    {
        for (const auto& line : simulator.commandLog())
            if (line.rfind (prefix, 0) == 0)
                return true;
        return false;
    }

    std::filesystem::path scratchPath (const std::string& name) const   { return directory / name; }

private:
    TemporaryDirectory scratch;

public:
    const std::filesystem::path directory;
    sim::DeviceSimulator simulator;

private:
    static sim::SimulatorOptions options (const std::filesystem::path& dir, uint32_t rate, sim::Fault fault,
                                          const SimulatedIdentity& identity)
    {
        sim::SimulatorOptions o;
        o.fileDirectory = (dir / "files").string();
        o.linkPath = (dir / "VX40_AT_PORT").string();
        o.bytesPerSecond = rate;
        o.fault = fault;
        o.maker = identity.maker;
        o.model = identity.model;
        o.firmware = identity.firmware;
        o.serialNumber = identity.serialNumber;
        return o;
    }
};

} // namespace vx40::test
