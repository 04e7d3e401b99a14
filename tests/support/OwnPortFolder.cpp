// Compiled into every program that links the tests' support (see
// OwnPortFolder.h): the port folder is made and named before main runs, so
// that not even a static object of a test can list the machine's ports first.

#include "OwnPortFolder.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace vx40::test
{

namespace
{
    class PortFolderOfThisProgram
    {
    public:
        PortFolderOfThisProgram()
            : folder (make()), maker (::getpid())
        {
            ::setenv (serial::portsOnlyUnderVariable, folder.c_str(), 1);
        }

        ~PortFolderOfThisProgram()
        {
            // A forked child that calls exit() leaves its parent's folder alone.
            if (::getpid() != maker)
                return;

            std::error_code ignored;
            std::filesystem::remove_all (folder, ignored);
        }

        const std::filesystem::path folder;

    private:
        static std::filesystem::path make()
        {
            // mkdtemp makes it with mode 0700: private, as discovery wants it.
            std::error_code error;
            auto base = std::filesystem::temp_directory_path (error);
            if (error)
                base = "/tmp";

            const auto pattern = (base / "vx40-own-ports-XXXXXX").string();
            std::vector<char> buffer (pattern.begin(), pattern.end());
            buffer.push_back ('\0');

            if (::mkdtemp (buffer.data()) == nullptr)
                return {};   // then the switch names an empty path: no port at all

            return std::filesystem::path (buffer.data());
        }

        const pid_t maker;
    };

    const PortFolderOfThisProgram portFolder;
}

const std::filesystem::path& ownPortFolder()
{
    return portFolder.folder;
}

} // namespace vx40::test
