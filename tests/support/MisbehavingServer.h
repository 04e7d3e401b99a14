#pragma once

// A network port server on loopback that plays a VX40 until it misbehaves:
// endless data before or after the RFC 2217 set-up or after a command, an
// endless line, a burst of half a gigabyte, a drip, a telnet WILL/DO storm
// while it never reads, a reset in the middle. The tests run vx40ctl
// against it (and the benchmark measures the same cases), to show that each
// ends with its cause, in bounded time and memory, never by a signal.
//
// It serves clients one after the other on 127.0.0.1, each until the client
// goes or the server's own time is up; every loop in it is bounded by that
// time.

#include "LoopbackServers.h"

#include <serial/TelnetStream.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vx40::test
{

struct Misbehaviour
{
    enum class Kind
    {
        floodFromStart,     // endless data from the connect on: no set-up, no answers
        floodAfterSetup,    // sets the line up, then endless data
        floodAt,            // answers as a VX40 until `atCommand`, then endless lines
        endlessLineAt,      // ... then one line that never ends
        burstAt,            // ... then `burstBytes` of lines at full speed, then silence
        dripAt,             // ... then a byte every `dripEvery`
        countThenDripAt,    // ... then "CONNECT 67108864" and a byte every `dripEvery`
        resetAt,            // ... then a reset of the connection
        telnetStorm,        // WILL and DO of options nobody wants, without end, never reading
        wholeFileAt         // no misbehaviour: a file of `burstBytes` at full speed, counted, then OK
    };

    Kind kind = Kind::floodAfterSetup;
    std::string atCommand = "AT";   // the command line (its start) where it begins to misbehave
    bool rfc2217 = true;            // rfc2217:// (it sets the line up), else socket://
    uint64_t burstBytes = 512ull * 1024 * 1024;
    std::chrono::milliseconds dripEvery { 1500 };
};

class MisbehavingServer
{
public:
    explicit MisbehavingServer (Misbehaviour what, std::chrono::seconds limit = std::chrono::seconds (60))
        : misbehaviour (std::move (what)), end (std::chrono::steady_clock::now() + limit)
    {
        listening.start ([this] { serve(); });
    }

    ~MisbehavingServer()   { listening.stop(); }

    std::string url() const
    {
        return (misbehaviour.rfc2217 ? "rfc2217://127.0.0.1:" : "socket://127.0.0.1:") + std::to_string (listening.port());
    }

private:
    using Kind = Misbehaviour::Kind;

    bool running() const   { return ! listening.stopRequested() && std::chrono::steady_clock::now() < end; }

    void serve()
    {
        while (running())
        {
            const int client = listening.acceptWithin (std::chrono::milliseconds (20));
            if (client < 0)
                continue;

            serveClient (client);
            ::close (client);
        }
    }

    //==========================================================================
    // Bytes to the client, as long as it takes them and the server runs.

    /** Sends all of `bytes` (telnet-escaped on an rfc2217 connection); false once the client has gone. */
    bool send (int client, const std::string& bytes, bool asData = true)
    {
        const auto wire = asData && misbehaviour.rfc2217 ? serial::escapeTelnetData (bytes.data(), bytes.size()) : bytes;

        for (std::size_t done = 0; done < wire.size();)
        {
            if (! running())
                return false;

            pollfd p { client, POLLOUT, 0 };
            if (::poll (&p, 1, 50) <= 0)
                continue;

            if ((p.revents & (POLLERR | POLLHUP)) != 0)
                return false;

            const auto n = ::send (client, wire.data() + done, wire.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t> (n);
        }

        return true;
    }

    /** Sends `piece` again and again, exactly `total` bytes in all (endless: until the
        client goes); false once the client has gone. */
    bool sendRepeated (int client, const std::string& piece, uint64_t total = UINT64_MAX, bool asData = true)
    {
        std::string block;
        while (block.size() < 64 * 1024)
            block += piece;

        for (uint64_t sent = 0; sent < total; sent += block.size())
            if (! send (client, total - sent < block.size() ? block.substr (0, total - sent) : block, asData))
                return false;

        return true;
    }

    /** Waits until the client goes or the server's time is up. */
    void holdOpen (int client)
    {
        char buffer[4096];
        while (running())
        {
            pollfd p { client, POLLIN, 0 };
            if (::poll (&p, 1, 50) > 0 && ::recv (client, buffer, sizeof (buffer), MSG_DONTWAIT) == 0)
                return;
        }
    }

    //==========================================================================
    // Bytes from the client: the line's data, telnet taken out.

    /** Takes what arrives within `wait`; false once the client has gone. */
    bool receive (int client, std::string& data, std::chrono::milliseconds wait = std::chrono::milliseconds (50))
    {
        pollfd p { client, POLLIN, 0 };
        if (::poll (&p, 1, static_cast<int> (wait.count())) <= 0)
            return true;

        char buffer[16 * 1024];
        const auto n = ::recv (client, buffer, sizeof (buffer), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return false;

        if (n > 0)
        {
            if (misbehaviour.rfc2217)
            {
                std::vector<serial::TelnetEvent> events;
                decoder->feed (buffer, static_cast<std::size_t> (n), data, events);

                for (const auto& event : events)
                    if (event.kind == serial::TelnetEvent::Kind::subnegotiation && event.option == 44
                        && ! event.payload.empty() && event.payload[0] == 5)
                        settingsAsked = true;   // SET-CONTROL: the last of the client's settings
            }
            else
            {
                data.append (buffer, static_cast<std::size_t> (n));
            }
        }

        return true;
    }

    /** The next command line (without its line end); false once the client has gone. */
    bool nextCommand (int client, std::string& line)
    {
        while (running())
        {
            const auto newline = pending.find ('\n');
            if (newline != std::string::npos)
            {
                line = pending.substr (0, newline);
                pending.erase (0, newline + 1);
                if (! line.empty() && line.back() == '\r')
                    line.pop_back();
                return true;
            }

            if (! receive (client, pending))
                return false;
        }

        return false;
    }

    /** Takes `count` data bytes off the line (a write's data); false once the client has gone. */
    bool takeData (int client, std::size_t count)
    {
        while (pending.size() < count && running())
            if (! receive (client, pending))
                return false;

        pending.erase (0, std::min (count, pending.size()));
        return running();
    }

    /** Answers the client's RFC 2217 requests as a server that takes them all. */
    bool setUp (int client)
    {
        if (! send (client, byteString ({ 255, 253, 44 }), false))
            return false;

        while (! settingsAsked && running())
            if (! receive (client, pending))
                return false;

        const auto confirm = [] (int code, std::initializer_list<int> value)
        {
            std::string bytes = byteString ({ 255, 250, 44, code });
            bytes += byteString (value);
            return bytes + byteString ({ 255, 240 });
        };

        return send (client, confirm (101, { 0, 1, 194, 0 }) + confirm (102, { 8 }) + confirm (103, { 1 })
                               + confirm (104, { 1 }) + confirm (105, { 1 }), false);
    }

    static std::string byteString (std::initializer_list<int> values)
    {
        std::string s;
        for (const auto v : values)
            s.push_back (static_cast<char> (v));
        return s;
    }

    //==========================================================================
    void serveClient (int client)
    {
        decoder.emplace();
        pending.clear();
        settingsAsked = false;

        if (misbehaviour.kind == Kind::floodFromStart)
        {
            sendRepeated (client, "RING\r\n");
            return;
        }

        if (misbehaviour.kind == Kind::telnetStorm)
        {
            std::string storm;
            for (int option = 100; option < 200; ++option)
                storm += byteString ({ 255, 253, option, 255, 251, option });
            sendRepeated (client, storm, UINT64_MAX, false);
            return;
        }

        if (misbehaviour.rfc2217 && ! setUp (client))
            return;

        if (misbehaviour.kind == Kind::floodAfterSetup)
        {
            sendRepeated (client, "RING\r\n");
            return;
        }

        std::string command;
        while (nextCommand (client, command))
        {
            if (command.rfind (misbehaviour.atCommand, 0) == 0)
                return misbehave (client);

            if (! answer (client, command))
                return;
        }
    }

    void misbehave (int client)
    {
        switch (misbehaviour.kind)
        {
            case Kind::floodAt:       sendRepeated (client, "RING\r\n"); return;
            case Kind::endlessLineAt: sendRepeated (client, "AAAAAAAAAAAAAAAA"); return;
            case Kind::burstAt:
                sendRepeated (client, "RING\r\n", misbehaviour.burstBytes);
                return holdOpen (client);

            case Kind::countThenDripAt:
                if (! send (client, "\r\nCONNECT 67108864\r\n"))
                    return;
                [[fallthrough]];
            case Kind::dripAt:
                while (running() && send (client, "x"))
                {
                    const auto next = std::chrono::steady_clock::now() + misbehaviour.dripEvery;
                    std::string ignored;
                    while (running() && std::chrono::steady_clock::now() < next)
                        if (! receive (client, ignored))
                            return;
                }
                return;

            case Kind::resetAt:
            {
                // A close with data unread and no linger time sends RST: the
                // client's next receive fails, as when a server crashes.
                const linger now { 1, 0 };
                ::setsockopt (client, SOL_SOCKET, SO_LINGER, &now, sizeof (now));
                return;
            }

            case Kind::wholeFileAt:
                if (send (client, "\r\nCONNECT " + std::to_string (misbehaviour.burstBytes) + "\r\n")
                    && sendRepeated (client, "+4930123456\r\n", misbehaviour.burstBytes) && send (client, "\r\nOK\r\n"))
                {
                    // The close that follows, as a VX40 answers it.
                    std::string command;
                    while (nextCommand (client, command))
                        if (! answer (client, command))
                            return;
                }
                return;

            case Kind::floodFromStart:
            case Kind::floodAfterSetup:
            case Kind::telnetStorm:
                return;
        }
    }

    /** A VX40's answer to `command`; false once the client has gone. */
    bool answer (int client, const std::string& command)
    {
        const std::string ok = "\r\nOK\r\n";
        const auto info = [&] (const std::string& text) { return send (client, "\r\n" + text + "\r\n" + ok); };

        if (command == "AT+GMI") return info ("Orvek");
        if (command == "AT+GMM") return info ("VX40");
        if (command == "AT+GMR") return info ("1.0.0");
        if (command == "AT+GSN") return info ("MISB0001");

        if (command.rfind ("AT+FSOPEN=", 0) == 0)
            return send (client, "\r\n+FSOPEN: 1\r\n" + ok);

        if (command.rfind ("AT+FSREAD=", 0) == 0)
        {
            const std::string list = "+4930123456\r\n";
            return send (client, "\r\nCONNECT " + std::to_string (list.size()) + "\r\n" + list + ok);
        }

        if (command.rfind ("AT+FSWRITE=", 0) == 0)
        {
            const auto comma = command.find (',');
            const auto count = comma == std::string::npos ? 0 : std::stoull (command.substr (comma + 1));
            return send (client, "\r\nCONNECT\r\n") && takeData (client, count) && send (client, ok);
        }

        return send (client, ok);   // AT+FSCLOSE and the rest
    }

    const Misbehaviour misbehaviour;
    const std::chrono::steady_clock::time_point end;

    // The client being served (on the worker thread only).
    std::optional<serial::TelnetDecoder> decoder;
    std::string pending;    // the line's data received and not yet taken as a command or data
    bool settingsAsked = false;

    LoopbackListener listening { 8 };
};

} // namespace vx40::test
