// vx40-manual: writes the manual pages of vx40ctl, vx40-configurator and
// vx40-sim and vx40ctl's shell completions into a folder, at build time, from
// the tables the programs are made from. Not installed.
//
//   vx40-manual FOLDER VERSION DATE

#include "Completions.h"
#include "ManualPages.h"

#include <fstream>
#include <iostream>

int main (int argc, char** argv)
{
    using namespace vx40::manual;

    if (argc != 4)
    {
        std::cerr << "usage: vx40-manual FOLDER VERSION DATE\n";
        return 2;
    }

    const std::string folder = argv[1];
    const PageFacts facts { argv[2], argv[3] };

    const std::pair<const char*, std::string> files[] = {
        { "vx40ctl.1",           vx40ctlPage (facts) },
        { "vx40-configurator.1", windowPage (facts) },
        { "vx40-sim.1",          simulatorPage (facts) },
        { "vx40ctl.bash",        bashCompletion() },
        { "_vx40ctl",            zshCompletion() },
        { "vx40ctl.fish",        fishCompletion() },
    };

    for (const auto& [name, text] : files)
    {
        std::ofstream out (folder + "/" + name, std::ios::binary | std::ios::trunc);
        out << text;

        if (! out.flush())
        {
            std::cerr << "vx40-manual: couldn't write " << folder << "/" << name << "\n";
            return 1;
        }
    }

    return 0;
}
