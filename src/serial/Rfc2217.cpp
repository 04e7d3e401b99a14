/*
 * Runs the client side of a telnet session that controls a remote serial port, without touching a
 * socket: every method returns or appends bytes for the caller to send. start() makes the opening
 * offers, and receive() feeds incoming bytes through the decoder and answers each telnet event in
 * turn. The line settings go out once the server agrees to COM-PORT-OPTION. Its answers are
 * gathered in `confirmations`, which settingRefused() and describeRefusal() then compare with what
 * was asked.
 */
#include "Rfc2217.h"

#include <vector>

namespace vx40::serial
{

namespace
{
    std::string command (uint8_t verb, uint8_t option)
    {
        return { static_cast<char> (telnet::iac), static_cast<char> (verb), static_cast<char> (option) };
    }

    /** IAC SB COM-PORT-OPTION `code` `value` IAC SE, with any 0xFF in the value doubled. */
    std::string subnegotiation (uint8_t code, const std::string& value)
    {
        // The framing IAC bytes stay single; only the value is escaped, or the far end would take
        // a 0xFF in it for a command.
        std::string bytes { static_cast<char> (telnet::iac), static_cast<char> (telnet::sb),
                            static_cast<char> (telnet::comPortOption), static_cast<char> (code) };
        bytes += escapeTelnetData (value.data(), value.size());
        bytes += { static_cast<char> (telnet::iac), static_cast<char> (telnet::se) };
        return bytes;
    }

    std::string byteValue (uint8_t value)   { return std::string (1, static_cast<char> (value)); }

    // Options we agree to perform on our own side when the server sends DO.
    bool isWanted (uint8_t option)
    {
        return option == telnet::binary || option == telnet::suppressGoAhead || option == telnet::comPortOption;
    }

    /** Options the server may do on its side: it sends no COM-PORT-OPTION commands. */
    bool isWantedFromServer (uint8_t option)
    {
        return option == telnet::binary || option == telnet::suppressGoAhead;
    }
}

Rfc2217Session::Rfc2217Session (std::size_t maxSubnegotiationBytes) : decoder (maxSubnegotiationBytes) {}

std::string Rfc2217Session::start()
{
    // Marking the offers as made before any answer arrives lets take() see the server's DO or WILL
    // as agreement, which needs no reply.
    weWill[telnet::binary] = weWill[telnet::suppressGoAhead] = weWill[telnet::comPortOption] = true;
    // COM-PORT-OPTION is missing here because it is offered for our side only.
    weDo[telnet::binary] = weDo[telnet::suppressGoAhead] = true;

    return command (telnet::will, telnet::binary) + command (telnet::do_, telnet::binary)
         + command (telnet::will, telnet::suppressGoAhead) + command (telnet::do_, telnet::suppressGoAhead)
         + command (telnet::will, telnet::comPortOption);
}

// Only builds the bytes and records nothing; take() notes that they were sent.
std::string Rfc2217Session::lineSettings() const
{
    const auto baud = comport::linkBaudRate;
    // The rate travels as four bytes, highest first: 115200 is 0x0001C200 and would go out as 00
    // 01 C2 00.
    const std::string baudBytes { static_cast<char> ((baud >> 24) & 0xff), static_cast<char> ((baud >> 16) & 0xff),
                                  static_cast<char> ((baud >> 8) & 0xff), static_cast<char> (baud & 0xff) };

    return subnegotiation (comport::setBaudRate, baudBytes)
         + subnegotiation (comport::setDataSize, byteValue (8))
         + subnegotiation (comport::setParity, byteValue (comport::parityNone))
         + subnegotiation (comport::setStopSize, byteValue (comport::stopSizeOne))
         + subnegotiation (comport::setControl, byteValue (comport::noFlowControl));
}

// The server's answer to this is counted in `confirmations.purges`.
std::string Rfc2217Session::purge (uint8_t which)
{
    return subnegotiation (comport::purgeData, byteValue (which));
}

void Rfc2217Session::receive (const char* bytes, std::size_t count, std::string& data, std::string& reply)
{
    std::vector<TelnetEvent> events;
    // Plain data and telnet events are separated for the whole chunk first; the events are then
    // answered in the order they came.
    decoder.feed (bytes, count, data, events);

    for (const auto& event : events)
        take (event, reply);
}

// Negotiates by the telnet rule that a request for a state already in force gets no
// acknowledgement. Without it, two ends could go on answering each other's answers forever.
void Rfc2217Session::take (const TelnetEvent& event, std::string& reply)
{
    const auto option = event.option;

    switch (event.verb)
    {
        case telnet::do_:
            if (isWanted (option))
            {
                // After start() this is already true for the wanted options, so the server's DO
                // adds no second WILL.
                if (! weWill[option])
                    reply += command (telnet::will, option);
                weWill[option] = true;

                if (option == telnet::comPortOption)
                {
                    comPortOn = true;
                    comPortDeclined = false;

                    // A server may repeat its DO; the settings still go out only once in the
                    // session.
                    if (! settingsSent)
                        reply += lineSettings();
                    settingsSent = true;
                }
            }
            else
            {
                // No state is kept for unwanted options, so each such DO is refused again.
                reply += command (telnet::wont, option);
            }
            return;

        case telnet::dont:
            // WONT is owed only when the option was on; a repeated DONT gets silence.
            if (weWill[option])
                reply += command (telnet::wont, option);
            weWill[option] = false;

            if (option == telnet::comPortOption)
            {
                // DO and DONT set these two flags to opposite values, so a refusal can be told
                // from an answer that has not come.
                comPortOn = false;
                comPortDeclined = true;
            }
            return;

        case telnet::will:
            if (isWantedFromServer (option))
            {
                // Same rule for the server's side: DO is sent only if we had not asked already.
                if (! weDo[option])
                    reply += command (telnet::do_, option);
                weDo[option] = true;
            }
            else
            {
                reply += command (telnet::dont, option);
            }
            return;

        case telnet::wont:
            if (weDo[option])
                reply += command (telnet::dont, option);
            weDo[option] = false;
            return;

        case telnet::sb:
            // A truncated subnegotiation is dropped whole, since a value cut short could pass for
            // a different setting.
            if (option == telnet::comPortOption && ! event.truncated)
                takeComPortAnswer (event.payload);
            return;

        default:
            return;   // NOP, GA and the like change nothing
    }
}

// The payload is one code byte followed by the value; an answer carries the request's code plus
// `serverOffset`.
void Rfc2217Session::takeComPortAnswer (const std::string& payload)
{
    if (payload.empty())
        return;

    const auto code = static_cast<uint8_t> (payload[0]);
    const auto value = payload.substr (1);

    // Gives nothing unless the value is exactly one byte, so a malformed answer never counts as a
    // confirmed setting.
    auto byteOf = [&value]() -> std::optional<uint8_t>
    {
        if (value.size() != 1)
            return std::nullopt;
        return static_cast<uint8_t> (value[0]);
    };

    switch (code)
    {
        case comport::serverOffset + comport::setBaudRate:
            if (value.size() == 4)
            {
                uint32_t baud = 0;
                // Highest byte first: 00 01 C2 00 gives 0x1C200, or 115200. The cast matters where
                // char is signed: 0xC2 would otherwise be sign-extended and fill the upper bits
                // with ones.
                for (const auto c : value)
                    baud = (baud << 8) | static_cast<uint8_t> (c);
                confirmations.baudRate = baud;
            }
            return;

        case comport::serverOffset + comport::setDataSize: confirmations.dataSize = byteOf(); return;
        case comport::serverOffset + comport::setParity:   confirmations.parity = byteOf();   return;
        case comport::serverOffset + comport::setStopSize: confirmations.stopSize = byteOf(); return;

        case comport::serverOffset + comport::setControl:
            // SET-CONTROL also carries the control lines' answers (BREAK, DTR,
            // RTS: 4 to 13); only the flow-control ones (0 to 3, 14 to 19) are the setting.
            if (const auto c = byteOf(); c && (*c <= 3 || *c >= 14))
                confirmations.control = c;
            return;

        case comport::serverOffset + comport::purgeData:
            // Only the number of answers is kept, not which buffer each one names.
            ++confirmations.purges;
            return;

        default:
            return;   // line and modem state notices: not asked for, not needed
    }
}

// A setting the server has not answered does not count as refused, so false can also mean that no
// answer has arrived yet.
bool Rfc2217Session::settingRefused() const
{
    const auto& c = confirmations;

    // A confirmation of 0 means "the value as it is": a server may answer a
    // request it cannot tell with it, which refuses nothing.
    auto differs = [] (auto confirmedValue, auto wanted)
    {
        return confirmedValue.has_value() && *confirmedValue != 0 && *confirmedValue != wanted;
    };

    return differs (c.baudRate, comport::linkBaudRate) || differs (c.dataSize, uint8_t { 8 })
        || differs (c.parity, comport::parityNone) || differs (c.stopSize, comport::stopSizeOne)
        || differs (c.control, comport::noFlowControl);
}

// Applies the same tests as settingRefused(), so the text is empty exactly when that returns
// false. A change to one must be made in the other.
std::string Rfc2217Session::describeRefusal() const
{
    const auto& c = confirmations;
    std::string text;

    // Puts a comma before every part but the first, as in "9600 baud, 7 data bits".
    auto add = [&text] (const std::string& part) { text += (text.empty() ? "" : ", ") + part; };

    if (c.baudRate && *c.baudRate != 0 && *c.baudRate != comport::linkBaudRate)
        add (std::to_string (*c.baudRate) + " baud");
    if (c.dataSize && *c.dataSize != 0 && *c.dataSize != 8)
        add (std::to_string (*c.dataSize) + " data bits");
    if (c.parity && *c.parity != 0 && *c.parity != comport::parityNone)
        add ("parity " + std::to_string (*c.parity));
    if (c.stopSize && *c.stopSize != 0 && *c.stopSize != comport::stopSizeOne)
        add ("stop size " + std::to_string (*c.stopSize));
    if (c.control && *c.control != 0 && *c.control != comport::noFlowControl)
        add ("flow control " + std::to_string (*c.control));

    return text;
}

} // namespace vx40::serial
