// port_tool hold-lock|hold-exclusive|open PATH
//
// Another program at a port, for the tests, run as a process of its own (and
// as another user where the test can switch):
//   hold-lock       opens PATH and takes the lock terminal programs take (flock),
//   hold-exclusive  opens PATH and makes it exclusive (TIOCEXCL),
// says "holding" and keeps it until it is ended;
//   open            opens PATH as the configurator does and prints the status
//                   text of the failure, or "opened".

#include "serial/SerialPort.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vx40::test
{

namespace
{
    int hold (const char* path, bool lock)
    {
        const int fd = ::open (path, O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
        {
            std::perror ("open");
            return 1;
        }

        if ((lock ? ::flock (fd, LOCK_EX | LOCK_NB) : ::ioctl (fd, TIOCEXCL)) != 0)
        {
            std::perror (lock ? "flock" : "TIOCEXCL");
            return 1;
        }

        std::printf ("holding\n");
        std::fflush (stdout);

        for (;;)
            ::pause();
    }

    int open (const char* path)
    {
        const std::string name (path);
        serial::OpenError error;
        const auto port = serial::openSerialPort (std::wstring (name.begin(), name.end()), error);
        std::printf ("%s\n", port != nullptr ? "opened" : serial::describeOpenError (error).c_str());
        return port != nullptr ? 0 : 1;
    }
}

} // namespace vx40::test

int main (int argc, char** argv)
{
    using namespace vx40;
    using namespace vx40::test;

    if (argc == 3 && std::strcmp (argv[1], "hold-lock") == 0)       return hold (argv[2], true);
    if (argc == 3 && std::strcmp (argv[1], "hold-exclusive") == 0)  return hold (argv[2], false);
    if (argc == 3 && std::strcmp (argv[1], "open") == 0)            return open (argv[2]);

    std::fprintf (stderr, "usage: port_tool hold-lock|hold-exclusive|open PATH\n");
    return 2;
}
