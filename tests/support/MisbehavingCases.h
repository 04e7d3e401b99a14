#pragma once

// The cases of misbehaving network servers that vx40ctl is run against, each
// with the cause it must end with and the time limit that ends it: one table
// for the tests (which assert the causes and that no signal ended a run) and
// the benchmark (which measures each run's seconds and peak memory against
// its bounds).

#include "ChildProcess.h"
#include "MisbehavingServer.h"
#include "Mp3Fixtures.h"
#include "TestBytes.h"

#include <jobs/UnitBundle.h>

#include <chrono>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx40::test::misbehaving
{

using Kind = Misbehaviour::Kind;

/** The job a case runs. */
enum class Job { identify, readList, writeGong, unitApply };

struct Case
{
    const char* what;
    Misbehaviour server;
    Job job;
    const char* cause;          // the cause in vx40ctl's JSON line; "" for a success
    double statedLimitSeconds;  // the time limit that ends it, as the README states it
    double memoryBoundMb = 64;  // the most vx40ctl may hold resident meanwhile
};

// An answer: its first byte within 1 s, the whole within 2 s more. The
// RFC 2217 set-up: 3 s. A read's rate is judged every 10 s, and the close
// that follows is an answer like any other.
constexpr double answerLimit = 3;
constexpr double setUpLimit = 3;
constexpr double dripLimit = 10 + answerLimit;

inline Misbehaviour at (Kind kind, const char* command, bool rfc2217 = true)
{
    Misbehaviour m;
    m.kind = kind;
    m.atCommand = command;
    m.rfc2217 = rfc2217;
    return m;
}

inline Misbehaviour dripping (Kind kind, const char* command, std::chrono::milliseconds every)
{
    auto m = at (kind, command);
    m.dripEvery = every;
    return m;
}

inline Misbehaviour whole (uint64_t bytes)
{
    auto m = at (Kind::wholeFileAt, "AT+FSREAD", false);
    m.burstBytes = bytes;
    return m;
}

inline const std::vector<Case>& cases()
{
    static const std::vector<Case> table {
        { "endless data before the RFC 2217 set-up", at (Kind::floodFromStart, ""), Job::readList, "notRfc2217", setUpLimit },
        { "endless data after the set-up: identify", at (Kind::floodAfterSetup, ""), Job::identify, "answerTooLong", answerLimit },
        { "endless data after the set-up: read-list", at (Kind::floodAfterSetup, ""), Job::readList, "answerTooLong", answerLimit },
        { "endless data after the set-up: write-gong", at (Kind::floodAfterSetup, ""), Job::writeGong, "answerTooLong", answerLimit },
        { "endless data after the set-up: unit apply", at (Kind::floodAfterSetup, ""), Job::unitApply, "answerTooLong", answerLimit },
        { "endless data after AT+FSOPEN", at (Kind::floodAt, "AT+FSOPEN", false), Job::readList, "answerTooLong", answerLimit },
        { "endless data after AT+FSREAD", at (Kind::floodAt, "AT+FSREAD", false), Job::readList, "answerTooLong", answerLimit },
        { "endless data after AT+FSWRITE", at (Kind::floodAt, "AT+FSWRITE"), Job::writeGong, "answerTooLong", answerLimit },
        { "endless data after AT+GMM: unit apply", at (Kind::floodAt, "AT+GMM"), Job::unitApply, "answerTooLong", answerLimit },
        { "an endless line: identify", at (Kind::endlessLineAt, "AT+GMI"), Job::identify, "answerTooLong", answerLimit },
        { "an endless line: read-list", at (Kind::endlessLineAt, "AT+FSREAD"), Job::readList, "answerTooLong", answerLimit },
        { "a burst of 512 MB: identify", at (Kind::burstAt, "AT+GMI"), Job::identify, "answerTooLong", answerLimit },
        { "a burst of 512 MB: read-list", at (Kind::burstAt, "AT+FSREAD"), Job::readList, "answerTooLong", answerLimit },
        { "a drip after CONNECT 67108864", dripping (Kind::countThenDripAt, "AT+FSREAD", std::chrono::milliseconds (1500)),
          Job::readList, "tooSlow", dripLimit },
        { "a drip of answers: identify", dripping (Kind::dripAt, "AT+GMI", std::chrono::milliseconds (300)),
          Job::identify, "tooSlow", answerLimit },
        { "a drip of answers: write-gong", dripping (Kind::dripAt, "AT+FSOPEN", std::chrono::milliseconds (300)),
          Job::writeGong, "tooSlow", answerLimit },
        { "a WILL/DO storm that never reads", at (Kind::telnetStorm, ""), Job::readList, "answerTooLong", setUpLimit },
        { "a reset at AT+GMM: identify", at (Kind::resetAt, "AT+GMM"), Job::identify, "cut", answerLimit },
        { "a reset at AT+GMM: unit apply", at (Kind::resetAt, "AT+GMM"), Job::unitApply, "cut", answerLimit },
        { "a reset at AT+FSREAD", at (Kind::resetAt, "AT+FSREAD"), Job::readList, "cut", answerLimit },

        // Not a misbehaviour: the largest file there is, at full speed over
        // loopback, held at its size and a few MB more (and saved whole).
        { "a whole file of 64 MiB, unpaced", whole (64ull * 1024 * 1024), Job::readList, "", answerLimit + 2 * 64 * 1024 * 1024 / 11520.0,
          64 * 1.048576 + 8 },
    };

    return table;
}

/** The files the jobs take, in `folder`: a gong and a bundle of a VX40. */
inline void prepareFiles (const std::filesystem::path& folder)
{
    const auto gong = mp3TestData (6010, 3);
    writeFileContents (folder / "gong.mp3", gong);

    jobs::UnitBundleContents contents;
    contents.reference.maker = "Orvek";
    contents.reference.model = "VX40";
    contents.files.push_back ({ "phone_numbers.txt", jobs::BundleFileKind::phoneList, "+4930123456\n" });
    contents.files.push_back ({ "gong.mp3", jobs::BundleFileKind::gong, gong });
    contents.absent.push_back ("gongR.mp3");
    jobs::writeUnitBundle (jobs::LocalPath { (folder / "unit.vx40unit").string() }, contents, "2027-01-01T00:00:00+00:00", "0.0.0");
}

/** vx40ctl's arguments for `job` on `url`, with --json; the files are in the working directory. */
inline std::vector<std::string> arguments (Job job, const std::string& url)
{
    switch (job)
    {
        case Job::identify:  return { "identify", "--port", url, "--json" };
        case Job::readList:  return { "read-list", "--port", url, "-o", "list.txt", "--json" };
        case Job::writeGong: return { "write-gong", "--port", url, "--json", "gong.mp3" };
        case Job::unitApply: return { "unit", "apply", "unit.vx40unit", "--port", url, "--json" };
    }

    return {};
}

/** The JSON member `name`'s string value in `line` ("" when it is not there or null). */
inline std::string jsonString (const std::string& line, const std::string& name)
{
    for (const auto* separator : { "\": \"", "\":\"" })
    {
        const auto key = "\"" + name + separator;
        const auto at = line.find (key);

        if (at != std::string::npos)
        {
            const auto start = at + key.size();
            return line.substr (start, line.find ('"', start) - start);
        }
    }

    return {};
}

/** Runs every case, each against a server of its own, vx40ctl in `folder`
    (made ready with prepareFiles), behind `wrapper` when given (prlimit and
    its arguments): all at once, or one after the other so that each one's
    seconds are its own. Hands each case, its result and its seconds to `take`. */
template <typename Take>
void runAll (const std::string& program, const std::filesystem::path& folder, const std::vector<std::string>& wrapper,
             const std::map<std::string, std::string>& environment, bool oneAtATime, Take&& take)
{
    struct Running
    {
        const Case* c;
        std::unique_ptr<MisbehavingServer> server;
        std::chrono::steady_clock::time_point start;
        std::unique_ptr<ChildProcess> child;
    };

    std::list<Running> running;

    for (const auto& c : cases())
    {
        auto& r = running.emplace_back();
        r.c = &c;
        r.server = std::make_unique<MisbehavingServer> (c.server);

        ChildSetup setup;
        setup.workingDirectory = folder.string();
        setup.environment = environment;
        auto command = arguments (c.job, r.server->url());

        auto executable = program;
        if (! wrapper.empty())
        {
            executable = wrapper.front();
            setup.arguments.assign (wrapper.begin() + 1, wrapper.end());
            setup.arguments.push_back (program);
        }
        setup.arguments.insert (setup.arguments.end(), command.begin(), command.end());

        r.start = std::chrono::steady_clock::now();
        r.child = std::make_unique<ChildProcess> (executable, setup);

        if (oneAtATime)
        {
            const auto result = r.child->wait();
            take (c, result, std::chrono::duration<double> (std::chrono::steady_clock::now() - r.start).count());
            running.pop_back();
        }
    }

    for (auto& r : running)
    {
        const auto result = r.child->wait();
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - r.start).count();
        take (*r.c, result, seconds);
        r.server.reset();
    }
}

} // namespace vx40::test::misbehaving
