#pragma once

// Every program built with the tests' support (the test suites, the
// benchmarks) sees only the ports it made itself, whatever units are attached
// to the machine: before main it makes an empty private folder of its own and
// names it in VX40_PORTS_ONLY_UNDER (serial/PortDiscovery.h), so that port
// discovery and the watcher look nowhere else -- no USB unit, no link in /dev,
// no link in the user's virtual-port folder. The device simulator's default
// link goes into that folder too. Every program a test starts inherits the
// switch; ChildProcess points it at the child's own virtual-port folder when
// the test gives the child an XDG_RUNTIME_DIR of its own.

#include <serial/PortDiscovery.h>

#include <filesystem>
#include <map>
#include <string>

namespace vx40::test
{

/** The folder this program's discovery keeps to (made in OwnPortFolder.cpp). */
const std::filesystem::path& ownPortFolder();

/** The virtual-port folder of a program whose XDG_RUNTIME_DIR is `runtime`. */
inline std::filesystem::path portFolderUnder (const std::filesystem::path& runtime)
{
    return runtime / "vx40-ports";
}

/** Completes a child's environment: when the test gave the child a runtime
    folder of its own and no port folder, the child keeps to the ports linked
    in that runtime folder's vx40-ports; otherwise it inherits this program's
    switch (or the one the test named). */
inline void keepChildToItsPorts (std::map<std::string, std::string>& environment)
{
    if (environment.count (serial::portsOnlyUnderVariable) != 0)
        return;

    const auto runtime = environment.find ("XDG_RUNTIME_DIR");
    if (runtime != environment.end())
        environment[serial::portsOnlyUnderVariable] = portFolderUnder (runtime->second).string();
}

} // namespace vx40::test
