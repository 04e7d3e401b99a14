// The address calls both systems' sockets share; only their headers differ.

#include "SocketAddresses.h"

#include "NetworkSocket.h"

#ifdef _WIN32
 #include <winsock2.h>
 #include <ws2tcpip.h>
#else
 #include <netdb.h>
 #include <sys/socket.h>
#endif

namespace vx40::serial
{

namespace
{
    class SystemResolver final : public HostResolver
    {
    public:
        std::vector<std::string> resolve (const std::string& host) override   { return numericAddressesOf (host); }
    };
}

void FreeAddresses::operator() (addrinfo* a) const   { ::freeaddrinfo (a); }

HostResolver& HostResolver::system()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // usable.
    static SystemResolver resolver;
    return resolver;
}

std::vector<std::string> numericAddressesOf (const std::string& host)
{
    std::vector<std::string> addresses;
    // An empty list stands for unready sockets as well as for a failed lookup.
    if (! socketsReady())
        return addresses;

    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, the same address could come back once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;

    addrinfo* found = nullptr;
    if (::getaddrinfo (host.c_str(), nullptr, &hints, &found) != 0)
        return addresses;

    // Owns the whole list from its head, so it is freed even if adding a string throws; the loop
    // only borrows the nodes.
    const std::unique_ptr<addrinfo, FreeAddresses> owned (found);

    for (auto* a = found; a != nullptr; a = a->ai_next)
    {
        char text[NI_MAXHOST] = {};
        // NI_NUMERICHOST formats the address without a reverse lookup; an entry that cannot be
        // formatted is skipped.
        if (::getnameinfo (a->ai_addr, static_cast<socklen_t> (a->ai_addrlen), text, sizeof (text), nullptr, 0, NI_NUMERICHOST) == 0)
            addresses.emplace_back (text);
    }

    return addresses;
}

NumericSocketAddress::NumericSocketAddress (const std::string& numericAddress, uint16_t port)
{
    if (! socketsReady())
        return;

    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Both flags rule out name lookups, so this does not wait on DNS; a host name fails here and
    // leaves info null.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;

    addrinfo* found = nullptr;
    const auto service = std::to_string (port);

    if (::getaddrinfo (numericAddress.c_str(), service.c_str(), &hints, &found) == 0)
        info.reset (found);
}

// These three dereference info, so they need a successful construction first.
int NumericSocketAddress::family() const                 { return info->ai_family; }
const sockaddr* NumericSocketAddress::address() const    { return info->ai_addr; }
std::size_t NumericSocketAddress::length() const         { return static_cast<std::size_t> (info->ai_addrlen); }

} // namespace vx40::serial
