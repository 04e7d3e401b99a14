// vx40ctl run as a program against network servers that misbehave (on
// loopback, tests/support/MisbehavingServer.h): endless data before and after
// the RFC 2217 set-up and after a command, an endless line, a burst of 512 MB,
// drips, a telnet storm that never reads, a reset in the middle. Each run
// ends with its cause and exit status 1, never by a signal, also when
// vx40ctl may take no more than a little address space (prlimit --as), where
// holding what such a server sends would end it with std::bad_alloc.

#include "MisbehavingCases.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace vx40::test
{

namespace
{
    namespace fs = std::filesystem;
    using namespace misbehaving;

    void expectEachCause (const std::vector<std::string>& wrapper)
    {
        TemporaryDirectory scratch ("vx40-misbehaving");
        const auto work = scratch / "work";
        fs::create_directories (work);
        prepareFiles (work);

        const std::map<std::string, std::string> environment {
            { "XDG_RUNTIME_DIR", (scratch / "runtime").string() }, { "XDG_STATE_HOME", (scratch / "state").string() } };
        fs::create_directories (scratch / "runtime");

        runAll (VX40CTL_PROGRAM, work, wrapper, environment, false, [] (const Case& c, const ChildResult& r, double)
        {
            SCOPED_TRACE (c.what);
            EXPECT_FALSE (r.signalled) << "ended by signal " << r.exitStatus - 128 << "\n" << r.err;
            EXPECT_EQ (r.exitStatus, *c.cause == 0 ? 0 : 1) << r.err;

            const auto lines = linesOf (r.out);
            ASSERT_EQ (lines.size(), 1u) << r.out << r.err;
            EXPECT_EQ (jsonString (lines[0], "cause"), c.cause) << lines[0];
        });
    }
}

TEST (VX40CtlMisbehavingServers, EachEndsWithItsCauseAndNeverBySignal)
{
    expectEachCause ({});
}

// The sanitizers' shadow memory alone takes terabytes of address space: no
// such limit fits their build.
TEST (VX40CtlMisbehavingServers, UnderAnAddressSpaceLimitEachStillEndsWithItsCause)
{
#if defined (__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer build's shadow memory does not fit an address space limit";
#else
    if (! fs::exists ("/usr/bin/prlimit"))
        GTEST_SKIP() << "no prlimit (util-linux)";

    // Far below what one flood held before it was bounded (gigabytes), and
    // several times what vx40ctl needs to start.
    expectEachCause ({ "/usr/bin/prlimit", "--as=600000000", "--" });
#endif
}

} // namespace vx40::test
