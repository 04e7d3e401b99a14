// Connecting to a host by name: every address it resolves to in turn, within
// one time in all. The same on every system; the connect to one address and
// what its error code says are the system's own (NetworkSocket.h).

#include "NetworkSocket.h"
#include "SocketAddresses.h"

#include <algorithm>

namespace vx40::serial
{

std::unique_ptr<NetworkSocket> connectSocket (const std::string& host, uint16_t port, std::chrono::milliseconds timeout,
                                              HostResolver& resolver, ConnectFailure& failure, uint32_t& osCode)
{
    const auto addresses = resolver.resolve (host);

    if (addresses.empty())
    {
        failure = ConnectFailure::hostNotFound;
        osCode = 0;
        return nullptr;
    }

    const auto deadline = Deadline::after (timeout);
    failure = ConnectFailure::other;
    osCode = 0;

    // Each address in turn within the one time: a name with an IPv6 address
    // that nothing listens on still reaches the IPv4 one.
    for (const auto& address : addresses)
    {
        int code = 0;

        if (auto socket = connectToAddress (NumericSocketAddress (address, port), deadline, code))
        {
            failure = ConnectFailure::none;
            osCode = 0;
            return socket;
        }

        failure = connectFailureFor (code);
        osCode = static_cast<uint32_t> (code);

        // A refusal of one address says nothing against the next; a time that
        // has run out ends the trying.
        if (deadline.hasExpired())
        {
            failure = ConnectFailure::timedOut;
            break;
        }
    }

    return nullptr;
}

} // namespace vx40::serial
