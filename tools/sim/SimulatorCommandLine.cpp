/*
 * Turns the simulator's command-line words into settings and builds its help text from the same
 * table. Each row of the table ties an option word to its help lines and to a function that stores
 * the option's value in a SimulatorCommandLine and returns false when it refuses that value. A
 * word is looked up with findSimulatorOption(), and simulatorUsage() walks the same rows in order,
 * so parsing and help share one list. The table is built once and not changed afterwards.
 */
#include "SimulatorCommandLine.h"

namespace vx40::sim
{

namespace
{
    /** Where a help text names the virtual-port folder, which differs from
        user to user. */
    const std::string portFolderMark = "{ports}";

    // Takes plain decimal digits only: a sign, a space or an empty text is refused, and `value`
    // then keeps what it had. The limit of nine characters caps the result at 999999999, which
    // fits uint32_t and keeps std::stoul from throwing. Leading zeros count too, so "0000000001"
    // is refused.
    bool parseUnsigned (const std::string& text, uint32_t& value)
    {
        if (text.empty() || text.find_first_not_of ("0123456789") != std::string::npos || text.size() > 9)
            return false;
        value = static_cast<uint32_t> (std::stoul (text));
        return true;
    }

    // Of SimulatorOptions or of the DeviceIdentity it starts from.
    template <auto field>
    bool setText (SimulatorCommandLine& line, const std::string& value)
    {
        // An empty value is stored like any other: an empty --link selects the default link, while
        // an empty --dir makes the DeviceSimulator constructor throw.
        line.options.*field = value;
        return true;
    }

    template <uint32_t SimulatorOptions::* field>
    bool setNumber (SimulatorCommandLine& line, const std::string& value)
    {
        return parseUnsigned (value, line.options.*field);
    }

    // A new option is a row here (its help lines as --help prints them) and,
    // when it is new to the simulator, a field of SimulatorOptions.
    std::vector<SimulatorOption> makeOptions()
    {
        // Row order is the order of the help. The rows for --model, --firmware and --serial have
        // empty help because the --maker row describes all four.
        return {
            { "--dir", nullptr, "DIR",
              "  --dir DIR     directory holding the device's files (created when missing)\n",
              setText<&SimulatorOptions::fileDirectory> },
            { "--link", nullptr, "PATH",
              "  --link PATH   symlink to the port (default: " + portFolderMark + "/VX40_AT_PORT)\n",
              setText<&SimulatorOptions::linkPath> },
            { "--rate", nullptr, "N",
              "  --rate N      line rate in bytes a second, both directions (default 11520 =\n"
              "                115200 baud 8N1; 0 = as fast as possible)\n",
              setNumber<&SimulatorOptions::bytesPerSecond> },
            { "--fault", nullptr, "NAME",
              "  --fault NAME  misbehave in one way (default none)\n",
              [] (SimulatorCommandLine& line, const std::string& value)
              {
                  // An unknown name leaves the fault as it was and is reported through the return
                  // value.
                  const auto fault = faultFromName (value);
                  if (fault)
                      line.options.fault = *fault;
                  return fault.has_value();
              } },
            { "--late-ms", "--delay-ms", "N",
              "  --late-ms N   the delay of the late faults (lateAnswers, lateOpenResult,\n"
              "                lateConnect, errorAfterReadData) in milliseconds (default\n"
              "                1500); --delay-ms N too\n",
              setNumber<&SimulatorOptions::lateAnswerMs> },
            { "--stray-line", nullptr, "TEXT",
              "  --stray-line TEXT\n"
              "                the line that --fault strayLine sends, framed by CR LF\n"
              "                (default OK)\n",
              [] (SimulatorCommandLine& line, const std::string& value)
              {
                  // The framing is added here because setStrayLine() takes the bytes exactly as
                  // they go on the line: RING becomes "\r\nRING\r\n".
                  line.strayLine = "\r\n" + value + "\r\n";
                  return true;
              } },
            { "--log", nullptr, "FILE",
              "  --log FILE    append every command line received to FILE\n",
              setText<&SimulatorOptions::logFile> },
            { "--maker", nullptr, "TEXT",
              "  --maker, --model, --firmware, --serial TEXT\n"
              "                the answers to AT+GMI, AT+GMM, AT+GMR, AT+GSN (default Orvek,\n"
              "                VX40, 1.0.0-sim, SIM00001); an empty one is answered ERROR\n",
              setText<&SimulatorOptions::maker> },
            { "--model", nullptr, "TEXT", {}, setText<&SimulatorOptions::model> },
            { "--firmware", nullptr, "TEXT", {}, setText<&SimulatorOptions::firmware> },
            { "--serial", nullptr, "TEXT", {}, setText<&SimulatorOptions::serialNumber> },
            { "--identity", nullptr, "plain|named",
              "  --identity plain|named\n"
              "                answer them as \"Orvek\" (default) or \"+GMI: Orvek\"\n",
              [] (SimulatorCommandLine& line, const std::string& value)
              {
                  // The flag is set before the word is checked, so a refused word leaves it false.
                  line.options.identityNamed = value == "named";
                  return value == "plain" || value == "named";
              } },
        };
    }
}

const std::vector<SimulatorOption>& simulatorOptions()
{
    // Built on the first call and kept until the program ends, so the row pointers from
    // findSimulatorOption() stay valid.
    static const auto options = makeOptions();
    return options;
}

const SimulatorOption* findSimulatorOption (const std::string& word)
{
    // The whole word must match, so "--rate=5" finds nothing, while "--delay-ms" gives the
    // --late-ms row. The null test must come first, as a std::string cannot be compared with a
    // null pointer.
    for (const auto& option : simulatorOptions())
        if (word == option.name || (option.alias != nullptr && word == option.alias))
            return &option;

    return nullptr;
}

std::string optionHelp (const SimulatorOption& option, const std::string& portFolder)
{
    // Works on a copy, so the row keeps its mark. Only the first mark in a text is replaced.
    auto help = option.help;
    if (const auto mark = help.find (portFolderMark); mark != std::string::npos)
        help.replace (mark, portFolderMark.size(), portFolder);
    return help;
}

// Written by hand, not from the table: a new row does not appear here by itself.
std::string simulatorSynopsis()
{
    return "usage: vx40-sim --dir DIR [--link PATH] [--rate BYTES_PER_SEC|0] [--fault NAME]\n"
           "                [--late-ms N] [--stray-line TEXT] [--log FILE]\n"
           "                [--maker TEXT] [--model TEXT] [--firmware TEXT] [--serial TEXT]\n"
           "                [--identity plain|named]\n";
}

std::string simulatorSummary()
{
    return "Plays a VX40 device on a pseudo-terminal until SIGINT or SIGTERM.\n";
}

std::string simulatorNotes()
{
    // No space after the colon, since each name brings its own in front.
    std::string text = "Faults:";
    for (const auto fault : allFaults())
        text += std::string (" ") + faultName (fault);

    // DeviceSimulator opens a new line only in reconnect(), so the two seconds depend on its owner
    // calling that.
    return text + "\n"
                  "After dropMidTransfer has closed the line, the port comes back two seconds later.\n";
}

std::string simulatorUsage()
{
    std::string text = simulatorSynopsis() + "\n" + simulatorSummary();

    for (const auto& option : simulatorOptions())
        text += optionHelp (option, virtualPortDirectory());

    return text + "\n" + simulatorNotes();
}

} // namespace vx40::sim
