#include "PortUrl.h"

#include <algorithm>
#include <cctype>

namespace vx40::serial
{

namespace
{
    bool isSchemeCharacter (char c)
    {
        return std::isalnum (static_cast<unsigned char> (c)) != 0 || c == '+' || c == '-' || c == '.';
    }

    std::string lowerCase (std::string text)
    {
        std::transform (text.begin(), text.end(), text.begin(),
                        [] (char c) { return static_cast<char> (std::tolower (static_cast<unsigned char> (c))); });
        return text;
    }

    /** A host name or IPv4 address as written: letters, digits, '-', '.', '_'. */
    bool isPlainHost (const std::string& host)
    {
        return ! host.empty()
            && std::all_of (host.begin(), host.end(), [] (char c)
               {
                   return std::isalnum (static_cast<unsigned char> (c)) != 0 || c == '-' || c == '.' || c == '_';
               });
    }

    /** What may stand between the brackets: hex digits, ':' and '.' (an IPv4 tail),
        and a zone after '%' ("fe80::1%eth0"). The resolver decides the rest. */
    bool isBracketedHost (const std::string& host)
    {
        if (host.empty() || host.find (':') == std::string::npos)
            return false;

        const auto zone = host.find ('%');
        const auto address = host.substr (0, zone);

        if (! std::all_of (address.begin(), address.end(), [] (char c)
                           { return std::isxdigit (static_cast<unsigned char> (c)) != 0 || c == ':' || c == '.'; }))
            return false;

        return zone == std::string::npos || (zone + 1 < host.size() && isPlainHost (host.substr (zone + 1)));
    }

    ParsedPortName invalid (std::string problem)
    {
        ParsedPortName parsed;
        parsed.kind = ParsedPortName::Kind::invalid;
        parsed.problem = std::move (problem);
        return parsed;
    }

    const char* const schemesHint = "use rfc2217://HOST:PORT or socket://HOST:PORT";
}

std::string NetworkAddress::hostAndPort() const
{
    const auto bracketed = host.find (':') != std::string::npos ? "[" + host + "]" : host;
    return bracketed + ":" + std::to_string (port);
}

std::string NetworkAddress::url() const
{
    return std::string (transport == NetworkTransport::rfc2217 ? "rfc2217://" : "socket://") + hostAndPort();
}

ParsedPortName parsePortName (const std::string& name)
{
    const auto separator = name.find ("://");

    if (separator == std::string::npos || separator == 0
        || ! std::all_of (name.begin(), name.begin() + static_cast<std::ptrdiff_t> (separator), isSchemeCharacter))
        return {};

    const auto scheme = lowerCase (name.substr (0, separator));
    NetworkAddress address;

    if (scheme == "rfc2217")
        address.transport = NetworkTransport::rfc2217;
    else if (scheme == "socket")
        address.transport = NetworkTransport::socket;
    else
        return invalid ("unknown scheme \"" + name.substr (0, separator) + "://\" (" + schemesHint + ")");

    const auto rest = name.substr (separator + 3);
    std::string afterHost;

    if (! rest.empty() && rest.front() == '[')
    {
        const auto close = rest.find (']');
        if (close == std::string::npos)
            return invalid ("no ']' after the IPv6 address in \"" + name + "\"");

        address.host = rest.substr (1, close - 1);
        if (! isBracketedHost (address.host))
            return invalid ("\"" + address.host + "\" is no IPv6 address");

        afterHost = rest.substr (close + 1);
    }
    else
    {
        const auto colon = rest.find (':');
        address.host = rest.substr (0, colon);
        afterHost = colon == std::string::npos ? std::string() : rest.substr (colon);

        if (address.host.empty())
            return invalid ("no host in \"" + name + "\" (" + schemesHint + ")");

        if (! isPlainHost (address.host))
            return invalid ("\"" + address.host + "\" is no host name or address"
                            + (address.host.find_first_of ("/?#@") != std::string::npos ? " (nothing may follow the port)" : ""));
    }

    if (afterHost.empty() || afterHost.front() != ':')
        return invalid ("no port number in \"" + name + "\" (" + schemesHint + ")");

    const auto digitsEnd = afterHost.find_first_not_of ("0123456789", 1);
    const auto digits = afterHost.substr (1, digitsEnd == std::string::npos ? std::string::npos : digitsEnd - 1);

    if (digits.empty())
        return invalid ("no port number in \"" + name + "\" (" + schemesHint + ")");

    if (digitsEnd != std::string::npos)
        return invalid ("\"" + afterHost.substr (digitsEnd) + "\" after the port number in \"" + name
                        + "\": nothing may follow it");

    // More than five digits is out of range however it reads; no overflow below.
    const auto number = digits.size() > 5 ? 0ul : std::stoul (digits);

    if (number < 1 || number > 65535)
        return invalid ("port number " + digits + " is out of range (1 to 65535)");

    address.port = static_cast<uint16_t> (number);

    ParsedPortName parsed;
    parsed.kind = ParsedPortName::Kind::network;
    parsed.address = std::move (address);
    return parsed;
}

ParsedPortName parsePortName (const std::wstring& name)
{
    // A URL is ASCII; a name with anything else in its scheme part is a path.
    // Characters beyond ASCII elsewhere make the host invalid, which the
    // narrowed text still shows as such.
    std::string narrow;
    narrow.reserve (name.size());

    for (const auto c : name)
        narrow.push_back (static_cast<uint32_t> (c) < 0x80 ? static_cast<char> (c) : '?');

    return parsePortName (narrow);
}

} // namespace vx40::serial
