#include "PortUrl.h"

#include "TextConversion.h"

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

    const char* const knownSchemes[] = { "rfc2217", "socket" };

    /** The value of at most five ASCII digits (a port number as written). */
    unsigned long valueOfDigits (const std::string& digits)
    {
        unsigned long value = 0;
        for (const char c : digits)
            value = value * 10 + static_cast<unsigned long> (c - '0');
        return value;
    }

    bool startsWith (const std::string& text, const std::string& prefix)
    {
        return text.compare (0, prefix.size(), prefix) == 0;
    }

    /** For a name that starts with a scheme we open but whose "://" lost a
        slash or its colon ("rfc2217:/h:1", "rfc2217//h:1", "rfc2217:h:1"):
        the URL it probably is. Nothing for any other name. */
    std::optional<std::string> withSeparatorMended (const std::string& name)
    {
        const auto lowered = lowerCase (name);

        for (const std::string scheme : knownSchemes)
        {
            if (! startsWith (lowered, scheme))
                continue;

            const auto rest = name.substr (scheme.size());

            if (startsWith (rest, "://"))
                return std::nullopt;   // a URL as it is written

            for (const std::string broken : { ":/", "//", ":" })
                if (startsWith (rest, broken))
                    return name.substr (0, scheme.size()) + "://" + rest.substr (broken.size());
        }

        return std::nullopt;
    }

    /** "HOST:PORT" with nothing before it: a host as a URL takes it (a name, an
        IPv4 address, an IPv6 address in brackets), a colon, and digits only --
        so that "C:\ports" or "/dev/tty:1" stay paths. */
    bool isBareHostAndPort (const std::string& name)
    {
        const auto colon = name.rfind (':');

        if (colon == std::string::npos || colon == 0 || colon + 1 == name.size())
            return false;

        const auto host = name.substr (0, colon);
        const auto port = name.substr (colon + 1);

        if (! std::all_of (port.begin(), port.end(), [] (char c) { return c >= '0' && c <= '9'; }))
            return false;

        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            return isBracketedHost (host.substr (1, host.size() - 2));

        return isPlainHost (host);
    }

    /** The refusal of a name that was probably meant as `meant`: its hint when
        `meant` is a URL we open, else what is wrong with `meant`. */
    ParsedPortName probablyMeant (const std::string& meant)
    {
        const auto parsed = parsePortName (meant);

        if (parsed.kind == ParsedPortName::Kind::network)
            return invalid ("did you mean " + parsed.address.url() + "?");

        if (parsed.kind == ParsedPortName::Kind::invalid)
            return parsed;

        return invalid ("did you mean " + meant + "?");
    }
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
    {
        // Nearly a URL: refused with what was probably meant, rather than
        // opened as a path that then "does not exist" like an unplugged unit.
        if (isBareHostAndPort (name))
            return invalid ("did you mean rfc2217://" + name + " or socket://" + name + "?");

        if (const auto mended = withSeparatorMended (name))
            return probablyMeant (*mended);

        return {};
    }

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

    // The scheme twice ("rfc2217://rfc2217://h:1": typed into a field that held
    // it already): what follows the first one was meant.
    // A host named like a scheme stays a host ("socket://rfc2217:2000").
    for (const std::string inner : knownSchemes)
    {
        if (! startsWith (lowerCase (rest), inner))
            continue;

        const auto after = rest.substr (inner.size());

        if (startsWith (after, "://"))
            return probablyMeant (rest);

        if (startsWith (after, ":/") || startsWith (after, "//"))
            return probablyMeant (*withSeparatorMended (rest));
    }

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

    // One reading of a port number: the digits as they are written. A leading
    // zero is refused rather than read past ("00038813" is 38813 to one tool
    // and octal or out of range to another); more than five digits is out of
    // range however it reads, and never overflows below.
    if (digits.size() > 1 && digits.front() == '0')
    {
        const auto significant = digits.find_first_not_of ('0');
        auto mended = address;
        mended.port = 0;

        if (significant != std::string::npos && digits.size() - significant <= 5)
        {
            const auto number = valueOfDigits (digits.substr (significant));
            if (number <= 65535)
            {
                mended.port = static_cast<uint16_t> (number);
                return invalid ("port number " + digits + " begins with 0: did you mean " + mended.url() + "?");
            }
        }

        return invalid ("port number " + digits + " begins with 0 (1 to 65535, without leading zeros)");
    }

    const auto number = digits.size() > 5 ? 0ul : valueOfDigits (digits);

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
    // Characters beyond ASCII elsewhere make the host invalid, and the problem
    // names them as they were typed (the UTF-8 bytes are no ASCII letter,
    // digit or sign, so they match none of the rules).
    return parsePortName (text::toUtf8 (name));
}

std::optional<PortInfo> networkPortRecord (const std::wstring& url)
{
    const auto parsed = parsePortName (url);

    if (parsed.kind != ParsedPortName::Kind::network)
        return std::nullopt;

    PortInfo port;
    port.portName = text::utf8ToWide (parsed.address.url());
    // Shown by its URL, as vx40ctl and the job log name it: one name for one
    // port everywhere, its scheme telling rfc2217:// and socket:// apart.
    port.displayName = port.portName;
    port.stablePath = port.portName;
    return port;
}

bool isNetworkPort (const PortInfo& port)
{
    return parsePortName (port.portName).kind == ParsedPortName::Kind::network;
}

} // namespace vx40::serial
