#pragma once

// Telnet bytes and scripts for a ScriptedServer that plays an RFC 2217 server:
// the tests of the network port and those of vx40ctl build their servers from
// the same pieces, so a server that "answers 9600 baud" is one thing.

#include "LoopbackServers.h"

#include <initializer_list>
#include <memory>
#include <string>

namespace vx40::test
{

inline std::string byteString (std::initializer_list<int> values)
{
    std::string s;
    for (const auto v : values)
        s.push_back (static_cast<char> (v));
    return s;
}

/** IAC <verb> <option>: WILL 251, WONT 252, DO 253, DONT 254. */
inline std::string telnetCommand (int verb, int option)   { return byteString ({ 255, verb, option }); }

/** IAC SB COM-PORT-OPTION <payload> IAC SE. */
inline std::string comPortCommand (std::initializer_list<int> payload)
{
    return byteString ({ 255, 250, 44 }) + byteString (payload) + byteString ({ 255, 240 });
}

/** A telnet server that takes COM-PORT-OPTION and answers the client's
    SET-BAUDRATE with `baudAnswer` (command code 101 and four bytes), then
    sends `thenSend`. */
inline ScriptedServer::Script comPortServer (std::initializer_list<int> baudAnswer, std::string thenSend = {})
{
    auto greeted = std::make_shared<bool> (false);
    auto answered = std::make_shared<bool> (false);
    const std::string answer = comPortCommand (baudAnswer);

    return [=] (const std::string& received) -> ScriptedServer::Step
    {
        if (! *greeted)
        {
            *greeted = true;
            return { telnetCommand (253, 44) };
        }
        if (! *answered && received.find (byteString ({ 255, 250, 44, 1 })) != std::string::npos)
        {
            *answered = true;
            return { answer + thenSend };
        }
        return {};
    };
}

/** A server that takes 115200 baud only at 9600: SET-BAUDRATE answered with 9600. */
inline ScriptedServer::Script only9600BaudServer()   { return comPortServer ({ 101, 0, 0, 37, 128 }); }

} // namespace vx40::test
