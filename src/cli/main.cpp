// vx40ctl: the VX40 jobs of the configurator from the command line, for
// scripts that configure many devices. `vx40ctl --help` describes it.

#include "Commands.h"
#include "Platform.h"

#include <iostream>

int main (int argc, char** argv)
{
    using namespace vx40;
    using namespace vx40::cli;

    platform::prepareStandardStreams();

    // Standard output carries only data (a phone list a script pipes on): any
    // diagnostic line the serial code prints goes with the messages instead.
    std::cout.rdbuf (std::cerr.rdbuf());

    return run (platform::arguments (argc, argv));
}
