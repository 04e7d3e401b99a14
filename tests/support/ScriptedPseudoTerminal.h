#pragma once

// A pseudo-terminal whose far end plays a script, for answers the simulator's
// device model does not give: every command line is answered by the raw bytes
// the script returns for it (each after its own delay).

#include "PseudoTerminal.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx40::test
{

/** One step of an answer: wait, then send the bytes. */
struct AnswerStep
{
    int delayMs;
    std::string bytes;
};

/** Plays a device on the master side: every command line is answered from
    `script`; after an AT+FSWRITE=<h>,<n> answer the n data bytes are taken
    off the line before the rest of the script goes out. */
class ScriptedPseudoTerminal
{
public:
    using Script = std::function<std::vector<AnswerStep> (const std::string& command)>;

    explicit ScriptedPseudoTerminal (Script s) : script (std::move (s)), thread ([this] { serve(); }) {}

    ~ScriptedPseudoTerminal()
    {
        stopping = true;
        thread.join();
    }

    std::wstring portName() const   { return pty.portName(); }

    /** Every command line received so far, in order. */
    std::vector<std::string> commands() const
    {
        std::lock_guard<std::mutex> lock (logMutex);
        return log;
    }

private:
    void serve()
    {
        std::string pending;

        while (! stopping)
        {
            const auto newline = pending.find ('\n');
            if (newline == std::string::npos)
            {
                pending += pty.receive (1, std::chrono::milliseconds (50));
                continue;
            }

            auto command = pending.substr (0, newline);
            pending.erase (0, newline + 1);
            if (! command.empty() && command.back() == '\r')
                command.pop_back();

            {
                std::lock_guard<std::mutex> lock (logMutex);
                log.push_back (command);
            }

            for (const auto& step : script (command))
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (step.delayMs));

                if (step.bytes == takeData)
                {
                    const auto count = std::stoul (command.substr (command.find (',') + 1));
                    while (pending.size() < count && ! stopping)
                        pending += pty.receive (count - pending.size(), std::chrono::milliseconds (50));
                    pending.erase (0, count);
                }
                else
                {
                    pty.send (step.bytes);
                }
            }
        }
    }

public:
    /** A step that takes the announced data bytes off the line. */
    static inline const std::string takeData = "<data>";

private:
    PseudoTerminal pty;
    Script script;
    mutable std::mutex logMutex;
    std::vector<std::string> log;
    std::atomic<bool> stopping { false };
    std::thread thread;
};

} // namespace vx40::test
