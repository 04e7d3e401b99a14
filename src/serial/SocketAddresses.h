#pragma once

// Host names and numeric addresses as the system's sockets take them.
// getaddrinfo, getnameinfo and freeaddrinfo are the same calls on POSIX and on
// Winsock, so both socket files (posix/, windows/) use these; what differs
// (creating the socket, its waits, its error codes) stays in them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct addrinfo;
struct sockaddr;

namespace vx40::serial
{

/** Makes the system's sockets ready for use before the first call: Winsock is
    started once for the process, POSIX sockets need nothing. False when they
    cannot be used. One implementation per system. */
bool socketsReady();

/** The numeric addresses ("127.0.0.1", "::1") that `host` resolves to, in the
    order the system gives them; empty when it has none. */
std::vector<std::string> numericAddressesOf (const std::string& host);

/** Gives an addrinfo list back to the system (freeaddrinfo). */
struct FreeAddresses
{
    void operator() (addrinfo*) const;
};

/** One numeric address and port as connect() takes it (getaddrinfo with
    AI_NUMERICHOST | AI_NUMERICSERV: never a name lookup), freed with it. */
class NumericSocketAddress
{
public:
    NumericSocketAddress (const std::string& numericAddress, uint16_t port);

    /** False when the text is no numeric address. */
    bool isValid() const   { return info != nullptr; }

    /** The address family (AF_INET, AF_INET6) the socket is made for. */
    int family() const;

    const sockaddr* address() const;
    std::size_t length() const;

private:
    std::unique_ptr<addrinfo, FreeAddresses> info;
};

} // namespace vx40::serial
