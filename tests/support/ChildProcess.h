#pragma once

// Runs a program as a child process, the way a script runs it: its own
// arguments, environment and working directory, standard input fed from a
// string, standard output and standard error collected (standard error from
// a pipe, or from a pseudo-terminal so that the program sees a terminal).

#include "OwnPortFolder.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vx40::test
{

struct ChildResult
{
    int exitStatus = -1;   // 128 + signal number when a signal ended it
    bool signalled = false;   // a signal ended it
    long peakResidentKb = 0;  // the most memory it held resident (its VmHWM), in KB
    std::string out;
    std::string err;
};

struct ChildSetup
{
    std::vector<std::string> arguments;                  // without the program
    std::string input;                                   // standard input
    std::map<std::string, std::string> environment;      // set on top of this process's; an
                                                         // XDG_RUNTIME_DIR brings its port folder along
                                                         // (OwnPortFolder.h)
    std::string workingDirectory;                        // empty: this process's
    bool errorOnTerminal = false;                        // standard error is a pseudo-terminal
};

class ChildProcess
{
public:
    ChildProcess (const std::string& program, const ChildSetup& setup)
    {
        int inPipe[2], outPipe[2], errPipe[2] = { -1, -1 };

        if (::pipe2 (inPipe, O_CLOEXEC) != 0 || ::pipe2 (outPipe, O_CLOEXEC) != 0)
            throw std::runtime_error ("pipe2 failed");

        if (setup.errorOnTerminal)
        {
            if (::openpty (&errPipe[0], &errPipe[1], nullptr, nullptr, nullptr) != 0)
                throw std::runtime_error ("openpty failed");
            ::fcntl (errPipe[0], F_SETFD, FD_CLOEXEC);
            ::fcntl (errPipe[1], F_SETFD, FD_CLOEXEC);
        }
        else if (::pipe2 (errPipe, O_CLOEXEC) != 0)
        {
            throw std::runtime_error ("pipe2 failed");
        }

        // Everything the child needs is made before fork: after it, only calls
        // that are safe in a copy of a threaded process.
        std::vector<std::string> argumentStrings { program };
        argumentStrings.insert (argumentStrings.end(), setup.arguments.begin(), setup.arguments.end());

        std::map<std::string, std::string> variables;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            const auto equals = entry.find ('=');
            if (equals != std::string::npos)
                variables[entry.substr (0, equals)] = entry.substr (equals + 1);
        }
        auto given = setup.environment;
        keepChildToItsPorts (given);

        for (const auto& [name, value] : given)
            variables[name] = value;

        std::vector<std::string> environmentStrings;
        for (const auto& [name, value] : variables)
            environmentStrings.push_back (name + "=" + value);

        std::vector<char*> argv, envp;
        for (auto& s : argumentStrings)    argv.push_back (s.data());
        for (auto& s : environmentStrings) envp.push_back (s.data());
        argv.push_back (nullptr);
        envp.push_back (nullptr);

        const char* directory = setup.workingDirectory.empty() ? nullptr : setup.workingDirectory.c_str();

        childId = ::fork();

        if (childId < 0)
            throw std::runtime_error ("fork failed");

        if (childId == 0)
        {
            ::dup2 (inPipe[0], STDIN_FILENO);
            ::dup2 (outPipe[1], STDOUT_FILENO);
            ::dup2 (errPipe[1], STDERR_FILENO);

            // Nothing else of the test goes along: a pseudo-terminal's ends held
            // by a child would make it look like the holder of the port, or like
            // the device behind it.
            ::close_range (3, ~0u, 0);

            if (directory != nullptr && ::chdir (directory) != 0)
                ::_exit (126);

            ::execve (argv[0], argv.data(), envp.data());
            ::_exit (127);
        }

        ::close (inPipe[0]);
        ::close (outPipe[1]);
        ::close (errPipe[1]);

        feeder = std::thread ([fd = inPipe[1], input = setup.input]
        {
            // A child that exits without reading ends the feeding (EPIPE, not SIGPIPE:
            // GoogleTest's process keeps the default action, so it is blocked here).
            sigset_t pipeSignal;
            sigemptyset (&pipeSignal);
            sigaddset (&pipeSignal, SIGPIPE);
            pthread_sigmask (SIG_BLOCK, &pipeSignal, nullptr);

            size_t done = 0;
            while (done < input.size())
            {
                const auto n = ::write (fd, input.data() + done, input.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += static_cast<size_t> (n);
            }
            ::close (fd);
        });

        outReader = std::thread ([this, fd = outPipe[0]] { drain (fd, result.out); });
        errReader = std::thread ([this, fd = errPipe[0]] { drain (fd, result.err); });
    }

    ~ChildProcess()
    {
        if (childId > 0 && ! finished)
        {
            ::kill (childId, SIGKILL);
            wait();
        }
    }

    pid_t id() const   { return childId; }

    /** The first line the child writes to standard output (without its LF), once
        it has come; what came when the child closed its output or the time passed. */
    std::string firstOutputLine (std::chrono::milliseconds limit = std::chrono::seconds (20))
    {
        std::unique_lock<std::mutex> lock (outputLock);
        outputChanged.wait_for (lock, limit, [this] { return result.out.find ('\n') != std::string::npos || outputClosed; });
        return result.out.substr (0, result.out.find ('\n'));
    }

    /** What the child has written to standard error so far. */
    std::string errorSoFar()
    {
        std::lock_guard<std::mutex> lock (outputLock);
        return result.err;
    }

    /** Asks the child to end (SIGTERM) and waits for it. */
    ChildResult stop()
    {
        if (! finished)
            ::kill (childId, SIGTERM);

        return wait();
    }

    /** Waits for the child to end and for its output to be read. */
    ChildResult wait()
    {
        if (! finished)
        {
            int status = 0;
            rusage usage {};
            while (::wait4 (childId, &status, 0, &usage) < 0 && errno == EINTR) {}
            result.peakResidentKb = usage.ru_maxrss;
            result.signalled = WIFSIGNALED (status);

            feeder.join();
            outReader.join();
            errReader.join();

            result.exitStatus = WIFEXITED (status) ? WEXITSTATUS (status)
                              : WIFSIGNALED (status) ? 128 + WTERMSIG (status) : -1;
            finished = true;
        }

        return result;
    }

private:
    void drain (int fd, std::string& into)
    {
        char buffer[4096];

        for (;;)
        {
            const auto n = ::read (fd, buffer, sizeof (buffer));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;   // end of file; EIO on a pseudo-terminal whose other side has closed

            std::lock_guard<std::mutex> lock (outputLock);
            into.append (buffer, static_cast<size_t> (n));
            outputChanged.notify_all();
        }

        ::close (fd);

        std::lock_guard<std::mutex> lock (outputLock);
        if (&into == &result.out)
            outputClosed = true;
        outputChanged.notify_all();
    }

    pid_t childId = -1;
    bool finished = false;
    ChildResult result;
    std::mutex outputLock;
    std::condition_variable outputChanged;
    bool outputClosed = false;
    std::thread feeder, outReader, errReader;

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;
};

inline ChildResult runChild (const std::string& program, const ChildSetup& setup)
{
    return ChildProcess (program, setup).wait();
}

} // namespace vx40::test
