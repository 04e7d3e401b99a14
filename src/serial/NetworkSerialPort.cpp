#include "NetworkSerialPort.h"

#include "Clock.h"
#include "Deadline.h"
#include "OpenFailureCause.h"
#include "Rfc2217.h"

#include <algorithm>
#include <optional>

namespace vx40::serial
{

namespace
{
    // write() returns once at most this much of what it handed over is still
    // unsent in the socket: the rest of the way (the server's buffers, the
    // serial line) is what the protocol's final wait covers.
    constexpr std::size_t maxUnsentAfterWrite = 16 * 1024;

    // What a server on the far side may hold beyond what the socket shows:
    // its receive buffer and its own, and the serial driver's few KB. With
    // ser2net 4.3 on loopback in front of a line at 115200 baud: 141-145 KB
    // (bytes handed over, less the socket's unsent bytes, less what the line
    // took meanwhile); ser2net then reads nothing for about ten seconds, until
    // it has put its own buffer of about 121 KB on the line. Rounded up.
    constexpr std::size_t bytesBeyondSight = 256 * 1024;

    // The most taken from the socket in one go, so that a flood of telnet
    // commands cannot keep a read from returning.
    constexpr std::size_t receivePieceBytes = 64 * 1024;
    constexpr int maxPiecesPerPump = 16;

    // The line's data that arrived and was not read yet is held up to this
    // much; beyond it nothing more is taken from the socket until the reader
    // has taken some, and a server that sends without end waits in its own
    // send, as a line with flow control would. Every answer the protocol
    // collects has a budget far below it; a file's data is read as it comes.
    constexpr std::size_t maxHeldBytes = 256 * 1024;

    // Answers to the server's telnet commands that it has not read yet are
    // held up to this much; beyond it nothing more is taken from the socket
    // (each command taken may earn an answer) until the server reads again.
    constexpr std::size_t maxUnsentReplyBytes = 4 * 1024;

    // Before the line is set up, its data is of no use (the first command
    // throws away what came before it): only this much is kept, for a
    // server's "port in use" notice.
    constexpr std::size_t maxDataWhileNegotiating = 4 * 1024;

    // The negotiation itself is a few dozen bytes each way. A server that
    // sends more telnet commands than this without confirming the settings
    // is flooding, not negotiating.
    constexpr std::size_t maxNegotiationCommandBytes = 16 * 1024;

    // Waits while some bytes are there but too few: in slices, like a local
    // port, rather than waking for every packet.
    constexpr auto gatherSlice = std::chrono::milliseconds (10);

    // After the baud rate is confirmed, the rest of the settings' answers are
    // given this long to come (a server need not confirm them).
    constexpr auto otherConfirmationsWait = std::chrono::milliseconds (200);

    /** ser2net accepts a client beyond its limit, says so and closes. */
    bool saysPortInUse (const std::string& text)
    {
        return text.find ("Port already in use") != std::string::npos
            || text.find ("Port's device already in use") != std::string::npos
            || text.find ("port already in use") != std::string::npos;
    }

    //==========================================================================
    class NetworkSerialPort final : public SerialPort
    {
    public:
        NetworkSerialPort (std::unique_ptr<NetworkSocket> connection, bool speaksRfc2217, const std::wstring& name,
                           Clock& clockToUse)
            : SerialPort (name), socket (std::move (connection)), clock (clockToUse)
        {
            if (speaksRfc2217)
                session.emplace();
        }

        //----------------------------------------------------------------------
        // Opening

        /** Asks for the options and the line settings and waits for the baud
            rate's confirmation; false with `error` set when it does not come. */
        bool negotiate (const NetworkAddress& address, std::chrono::milliseconds timeout, OpenError& error)
        {
            outbox += session->start();
            flush();

            const auto deadline = Deadline::after (timeout, clock);
            std::optional<Deadline> restWait;
            negotiating = true;

            for (;;)
            {
                pump();

                // Once the baud rate is confirmed the line is set up: what
                // comes after the confirmation is the line's, in full.
                if (session->confirmed().baudRate.has_value())
                    negotiating = false;

                if (negotiating && negotiationCommandBytes > maxNegotiationCommandBytes)
                    return fail (error, OpenFailure::answerTooLong,
                                 address.hostAndPort() + " sent more than " + std::to_string (maxNegotiationCommandBytes / 1024)
                                     + " KB of telnet commands without confirming the line settings");

                if (saysPortInUse (inbox))
                    return fail (error, OpenFailure::busy, "in use by another client of " + address.hostAndPort());

                if (closed)
                    return fail (error, OpenFailure::gone, address.hostAndPort() + " closed the connection while it was set up");

                if (session->comPortRefused())
                    return failNotRfc2217 (error, address, "refused the COM-PORT-OPTION");

                const auto& confirmed = session->confirmed();

                if (session->settingRefused())
                {
                    error = OpenError { OpenFailure::settingsRefused, OpenStep::applySettings, 0,
                                        address.hostAndPort() + " will not take 115200 8N1 (it set "
                                            + session->describeRefusal() + ")" };
                    return false;
                }

                if (confirmed.baudRate.has_value())
                {
                    const bool all = confirmed.dataSize && confirmed.parity && confirmed.stopSize && confirmed.control;

                    if (! restWait)
                        restWait = Deadline::after (otherConfirmationsWait, clock);

                    if (all || restWait->hasExpired())
                        return true;
                }
                else if (deadline.hasExpired())
                {
                    if (! session->serverSpeaksTelnet() || ! session->comPortAccepted())
                        return failNotRfc2217 (error, address, "gave no answer to the RFC 2217 negotiation");

                    error = OpenError { OpenFailure::settingsRefused, OpenStep::applySettings, 0,
                                        address.hostAndPort() + " did not confirm 115200 baud within "
                                            + std::to_string ((timeout.count() + 999) / 1000) + " s" };
                    return false;
                }

                waitForServer (restWait ? *restWait : deadline);
            }
        }

        /** socket://: watches the first moment of the connection for a server
            that refuses it or speaks telnet; false with `error` set then. */
        bool watchGreeting (const NetworkAddress& address, std::chrono::milliseconds watch, OpenError& error)
        {
            const auto deadline = Deadline::after (watch, clock);

            for (;;)
            {
                pump();

                if (saysPortInUse (inbox))
                    return fail (error, OpenFailure::busy, "in use by another client of " + address.hostAndPort());

                if (! inbox.empty() && static_cast<uint8_t> (inbox[0]) == telnet::iac)
                {
                    auto rfc2217 = address;
                    rfc2217.transport = NetworkTransport::rfc2217;
                    return fail (error, OpenFailure::telnetOnRawPort,
                                 address.hostAndPort() + " speaks telnet: use " + rfc2217.url());
                }

                if (closed)
                    return fail (error, OpenFailure::gone, address.hostAndPort() + " closed the connection at once");

                // A device that talks first has nothing to do with either.
                if (! inbox.empty() || deadline.hasExpired())
                    return true;

                waitForServer (deadline);
            }
        }

        //----------------------------------------------------------------------
        // SerialPort

        bool read (char* destination, std::size_t room, std::size_t& received) override
        {
            received = 0;
            pump();

            const auto available = inbox.size() - inboxStart;
            if (available == 0)
                return ! closed;

            received = std::min (room, available);
            std::copy_n (inbox.data() + inboxStart, received, destination);
            inboxStart += received;
            compactInbox();
            return true;
        }

        bool write (const char* data, std::size_t count, std::chrono::milliseconds timeout) override
        {
            const auto deadline = Deadline::after (timeout, clock).withWaitsOfAtMost (gatherSlice);

            if (closed)
                return false;

            if (session)
                outbox += Rfc2217Session::encodeData (data, count);
            else
                outbox.append (data, count);

            for (;;)
            {
                if (! flush())
                    return false;

                // Answers (the device's echo, a server's notice) keep coming
                // meanwhile; take them so that negotiation is answered and a
                // dropped connection is seen.
                pump();

                if (closed)
                    return false;

                if (outbox.empty() && socket->bytesUnsent() <= maxUnsentAfterWrite)
                    return true;

                if (deadline.hasExpired())
                    return false;

                if (! outbox.empty())
                {
                    if (socket->waitWritable (deadline.left()) == NetworkSocket::Readiness::closed)
                        return lose();
                }
                else
                {
                    clock.sleepFor (deadline.nextWait());
                }
            }
        }

        WaitResult waitForBytes (std::size_t count, std::chrono::milliseconds timeout) override
        {
            const auto deadline = Deadline::after (timeout, clock).withWaitsOfAtMost (gatherSlice);

            for (;;)
            {
                pump();
                flush();

                const auto available = inbox.size() - inboxStart;

                // A full inbox is all that will come until the reader takes some.
                if (available >= count || available >= maxHeldBytes)
                    return WaitResult::dataReady;

                if (closed)
                    return available > 0 ? WaitResult::dataReady : WaitResult::gone;

                if (deadline.hasExpired())
                    return available > 0 ? WaitResult::dataReady : WaitResult::timedOut;

                if (available == 0 && ! receivingHeldBack())
                    socket->waitReadable (deadline.left());
                else
                    clock.sleepFor (deadline.nextWait());
            }
        }

        bool discardInput() override
        {
            pump();
            inbox.clear();
            inboxStart = 0;

            if (closed)
                return false;

            // What the server still holds from the line would come after this.
            if (session)
            {
                outbox += Rfc2217Session::purge (comport::purgeReceiveBuffer);
                flush();
            }

            return ! closed;
        }

        bool discardOutput() override
        {
            if (closed)
                return false;

            if (session)
            {
                // A sequence cut by what the socket took is finished first:
                // half an IAC IAC would turn the next byte into a command.
                auto scanner = sentScanner;
                std::size_t keep = 0;
                std::string ignoredData;
                std::vector<TelnetEvent> ignoredEvents;

                while (keep < outbox.size() && scanner.insideCommand())
                    scanner.feed (outbox.data() + keep++, 1, ignoredData, ignoredEvents);

                outbox.resize (keep);
                outbox += Rfc2217Session::purge (comport::purgeTransmitBuffer);
            }
            else
            {
                outbox.clear();
            }

            return flush();
        }

        std::size_t bytesNotYetSent() override
        {
            return outbox.size() + socket->bytesUnsent();
        }

        std::size_t bytesPossiblyBeyondSight() override
        {
            return bytesBeyondSight;
        }

    private:
        bool fail (OpenError& error, OpenFailure reason, std::string cause)
        {
            error = OpenError { reason, OpenStep::open, 0, std::move (cause) };
            return false;
        }

        bool failNotRfc2217 (OpenError& error, const NetworkAddress& address, const std::string& what)
        {
            auto raw = address;
            raw.transport = NetworkTransport::socket;
            return fail (error, OpenFailure::notRfc2217,
                         address.hostAndPort() + " " + what + " (try " + raw.url() + ")");
        }

        bool lose()
        {
            closed = true;
            return false;
        }

        /** Takes what has arrived into the inbox, telnet taken out, and sends
            what the server's commands want answered. */
        void pump()
        {
            if (closed)
                return;

            for (int piece = 0; piece < maxPiecesPerPump; ++piece)
            {
                flush();

                // Data (telnet taken out) is never more than what was received:
                // taking no more than the room left keeps the inbox to its bound.
                const auto held = inbox.size() - inboxStart;
                const auto room = std::min (receivePieceBytes, maxHeldBytes - std::min (held, maxHeldBytes));

                if (room == 0 || receivingHeldBack())
                    break;

                std::size_t received = 0;

                if (scratch.size() < receivePieceBytes)
                    scratch.resize (receivePieceBytes);

                if (! socket->receive (scratch.data(), room, received))
                {
                    closed = true;
                    return;
                }

                if (received == 0)
                    break;

                const auto dataBefore = inbox.size();

                if (session)
                {
                    std::string reply;
                    session->receive (scratch.data(), received, inbox, reply);

                    // Answers go out ahead of data not yet taken, once
                    // the socket is between sequences (see flush).
                    pendingReplies += reply;
                }
                else
                {
                    inbox.append (scratch.data(), received);
                }

                if (negotiating)
                {
                    negotiationCommandBytes += received - (inbox.size() - dataBefore);

                    if (inbox.size() > maxDataWhileNegotiating)
                        inbox.resize (maxDataWhileNegotiating);
                }
            }

            flush();
        }

        /** True while the server has not read the answers to its commands:
            taking more of them would only pile up more answers. */
        bool receivingHeldBack() const
        {
            return pendingReplies.size() + (session ? outbox.size() : 0) > maxUnsentReplyBytes;
        }

        /** Waits for the server until `deadline`, at least a millisecond: for
            its bytes, or, while its answers wait to be read, for room to send them. */
        void waitForServer (const Deadline& deadline)
        {
            const auto wait = std::max (deadline.left(), std::chrono::milliseconds (1));

            if (receivingHeldBack())
                socket->waitWritable (wait);
            else
                socket->waitReadable (wait);
        }

        /** True when the socket has taken whole sequences only: a reply may go first. */
        bool unsentStartsCleanly() const   { return ! sentScanner.insideCommand(); }

        /** Sends what the socket takes of the outbox; false once the connection broke. */
        bool flush()
        {
            if (closed)
                return false;

            if (! pendingReplies.empty() && unsentStartsCleanly())
            {
                outbox.insert (0, pendingReplies);
                pendingReplies.clear();
            }

            while (! outbox.empty())
            {
                std::size_t sent = 0;

                if (! socket->send (outbox.data(), outbox.size(), sent))
                    return lose();

                if (sent == 0)
                    break;

                if (session)
                {
                    scannedData.clear();
                    scannedEvents.clear();
                    sentScanner.feed (outbox.data(), sent, scannedData, scannedEvents);
                }

                outbox.erase (0, sent);
            }

            return true;
        }

        void compactInbox()
        {
            if (inboxStart == inbox.size())
            {
                inbox.clear();
                inboxStart = 0;
            }
            else if (inboxStart > receivePieceBytes)
            {
                inbox.erase (0, inboxStart);
                inboxStart = 0;
            }
        }

        std::unique_ptr<NetworkSocket> socket;
        Clock& clock;
        std::optional<Rfc2217Session> session;   // none for socket://
        bool negotiating = false;                  // until the line settings are confirmed
        std::size_t negotiationCommandBytes = 0;   // telnet bytes received meanwhile

        std::string inbox;            // the line's data that arrived, from inboxStart on not yet read
        std::size_t inboxStart = 0;
        std::string outbox;           // bytes for the server that the socket has not taken yet
        std::string pendingReplies;   // answers to the server, waiting for a sequence's end in the outbox
        TelnetDecoder sentScanner;    // follows what was sent, to know where a sequence ends
        std::string scratch, scannedData;
        std::vector<TelnetEvent> scannedEvents;
        bool closed = false;
    };

    OpenError connectError (ConnectFailure failure, uint32_t osCode, const NetworkAddress& address,
                            std::chrono::milliseconds timeout)
    {
        const auto where = address.hostAndPort();

        switch (failure)
        {
            case ConnectFailure::hostNotFound:
                return { OpenFailure::hostNotFound, OpenStep::open, osCode, "cannot resolve host name \"" + address.host + "\"" };
            case ConnectFailure::refused:
                return { OpenFailure::connectionRefused, OpenStep::open, osCode, "nothing accepts connections at " + where };
            case ConnectFailure::timedOut:
                return { OpenFailure::connectTimeout, OpenStep::open, osCode,
                         "no connection to " + where + " within " + std::to_string ((timeout.count() + 999) / 1000) + " s" };
            case ConnectFailure::tooManyOpenFiles:
                return { OpenFailure::tooManyOpenFiles, OpenStep::open, osCode, causes::tooManyOpenFiles() };
            case ConnectFailure::none:
            case ConnectFailure::other:
                break;
        }

        return { OpenFailure::other, OpenStep::open, osCode, "cannot connect to " + where };
    }
}

std::unique_ptr<SerialPort> openNetworkPort (const NetworkAddress& address, const std::wstring& name, OpenError& error,
                                             const NetworkPortOptions& options)
{
    // ser2net frees its device a few milliseconds after a client has gone,
    // and refuses the next one as "in use" meanwhile: a job that follows
    // another at once would fail on that. Only a holder that stays is reported.
    auto& clock = options.clock != nullptr ? *options.clock : Clock::system();
    const auto busyGrace = Deadline::after (options.busyRetryTime, clock);

    for (;;)
    {
        auto failure = ConnectFailure::none;
        uint32_t osCode = 0;
        const auto connectStart = clock.now();
        auto socket = connectSocket (address.host, address.port, options.connectTimeout,
                                     options.resolver != nullptr ? *options.resolver : HostResolver::system(), failure, osCode);
        const auto connectTime = std::chrono::duration_cast<std::chrono::milliseconds> (clock.now() - connectStart);

        if (socket == nullptr)
        {
            error = connectError (failure, osCode, address, options.connectTimeout);
            return nullptr;
        }

        const bool rfc2217 = address.transport == NetworkTransport::rfc2217;
        auto port = std::make_unique<NetworkSerialPort> (std::move (socket), rfc2217, name, clock);

        const bool ready = rfc2217 ? port->negotiate (address, options.negotiationTimeout, error)
                                   : port->watchGreeting (address, std::min (options.greetingWatch,
                                                                             options.greetingWatchFloor + 4 * connectTime),
                                                          error);

        if (ready)
            return port;

        if (error.reason != OpenFailure::busy || busyGrace.hasExpired())
            return nullptr;

        port.reset();
        clock.sleepFor (std::chrono::milliseconds (50));
    }
}

} // namespace vx40::serial
