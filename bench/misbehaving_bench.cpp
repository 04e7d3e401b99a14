// vx40-misbehaving-bench: vx40ctl against network servers that misbehave (the
// tests' own cases, tests/support/MisbehavingCases.h), one run at a time:
// each run's seconds and peak memory (the child's VmHWM, from wait4) against
// its bounds, the time limit that ends it plus 2 s and 64 MB. A run that
// misses a bound, ends with another cause or by a signal is marked, and the
// program's exit status counts them. Everything stays on 127.0.0.1.

#include <MisbehavingCases.h>
#include <TemporaryDirectory.h>

#include <cstdio>

namespace vx40::bench
{

int runMisbehavingBench()
{
    using namespace vx40::test;
    using namespace vx40::test::misbehaving;
    namespace fs = std::filesystem;

    constexpr double slackSeconds = 2;
    constexpr double memoryBoundMb = 64;

    TemporaryDirectory scratch ("vx40-misbehaving-bench");
    const auto work = scratch / "work";
    fs::create_directories (work);
    fs::create_directories (scratch / "runtime");
    prepareFiles (work);

    const std::map<std::string, std::string> environment {
        { "XDG_RUNTIME_DIR", (scratch / "runtime").string() }, { "XDG_STATE_HOME", (scratch / "state").string() } };

    std::printf ("vx40ctl against misbehaving servers, one run at a time (bounds: the stated limit + %.0f s, %.0f MB;\n"
                 "the whole 64 MiB file: the file's size + 8 MB)\n\n", slackSeconds, memoryBoundMb);
    std::printf ("%-44s %-10s %-14s %8s %8s %9s %7s  %s\n", "case", "job", "cause", "seconds", "bound", "peak MB", "bound", "");

    int misses = 0;
    const char* jobNames[] = { "identify", "read-list", "write-gong", "unit apply" };

    runAll (VX40CTL_PROGRAM, work, {}, environment, true, [&] (const Case& c, const ChildResult& r, double seconds)
    {
        const auto lines = linesOf (r.out);
        const auto cause = lines.size() == 1 ? jsonString (lines[0], "cause") : std::string ("(no JSON line)");
        const auto peakMb = static_cast<double> (r.peakResidentKb) / 1024.0;
        const auto timeBound = c.statedLimitSeconds + slackSeconds;

        std::string marks;
        if (seconds > timeBound)       marks += " TIME";
        if (peakMb > c.memoryBoundMb)  marks += " MEMORY";
        if (cause != c.cause)          marks += " CAUSE (wanted " + std::string (c.cause) + ")";
        if (r.signalled)               marks += " SIGNAL " + std::to_string (r.exitStatus - 128);

        if (! marks.empty())
            ++misses;

        std::printf ("%-44s %-10s %-14s %8.2f %8.1f %9.1f %7.0f %s\n", c.what, jobNames[static_cast<int> (c.job)],
                     cause.empty() ? "(none)" : cause.c_str(), seconds, timeBound, peakMb, c.memoryBoundMb, marks.empty() ? " ok" : (" MISS:" + marks).c_str());
        std::fflush (stdout);
    });

    std::printf ("\n%d of %zu runs missed a bound\n", misses, cases().size());
    return misses == 0 ? 0 : 1;
}

} // namespace vx40::bench

int main()
{
    return vx40::bench::runMisbehavingBench();
}
