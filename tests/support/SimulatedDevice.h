/*
 * Gives a test one object that makes a private directory, starts a simulator on it and removes the
 * directory at the end. Both sides meet in the directory's "files" folder: the simulator is
 * pointed at it, and the test reads and writes the same files directly, without the serial line.
 * What came over the line is checked afterwards through the simulator's command log.
 */
#pragma once

// A VX40 device simulator on a pseudo-terminal, with its files in a fresh
// temporary directory and its port link beside them, for tests that drive
// the configurator's own code against a device on a serial line.

#include "DeviceSimulator.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <stdlib.h>

class SimulatedDevice
{
public:
    explicit SimulatedDevice (uint32_t bytesPerSecond = 0, vx40sim::Fault fault = vx40sim::Fault::none)
        : directory (makeDirectory()),
          simulator (options (directory, bytesPerSecond, fault))
    {
    }

    ~SimulatedDevice()
    {
        // The error_code overload reports a failed removal here instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all (directory, ignored);
    }

    /** The name under which the configurator opens the port. */
    std::wstring portName() const
    {
        const auto path = simulator.linkPath();
        return std::wstring (path.begin(), path.end());
    }

    std::filesystem::path filePath (const std::string& name) const   { return directory / "files" / name; }
    bool hasFile (const std::string& name) const                     { return std::filesystem::exists (filePath (name)); }

    std::string file (const std::string& name) const
    {
        // A file that cannot be opened reads as an empty string, so use hasFile() to tell a
        // missing file from an empty one.
        std::ifstream in (filePath (name), std::ios::binary);
        return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    }

    void putFile (const std::string& name, const std::string& content) const
    {
        std::ofstream out (filePath (name), std::ios::binary | std::ios::trunc);
        out.write (content.data(), static_cast<std::streamsize> (content.size()));
    }

    std::vector<std::string> commands() const   { return simulator.commandLog(); }

    bool received (const std::string& command) const
    {
        for (const auto& line : simulator.commandLog())
            if (line == command)
                return true;
        return false;
    }

    bool receivedAnyStartingWith (const std::string& prefix) const
    {
        // rfind with position 0 can match only at the start: "AT+X" finds "AT+X=1" but not
        // "ZAT+X".
        for (const auto& line : simulator.commandLog())
            if (line.rfind (prefix, 0) == 0)
                return true;
        return false;
    }

    std::filesystem::path scratchPath (const std::string& name) const   { return directory / name; }

    // Must stay declared before the simulator: members are initialised in this order, and the
    // simulator's options are built from this path.
    const std::filesystem::path directory;
    vx40sim::DeviceSimulator simulator;

private:
    static std::filesystem::path makeDirectory()
    {
        // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated
        // copy.
        auto pattern = (std::filesystem::temp_directory_path() / "vx40-test-XXXXXX").string();
        std::vector<char> buffer (pattern.begin(), pattern.end());
        buffer.push_back ('\0');

        if (::mkdtemp (buffer.data()) == nullptr)
            throw std::runtime_error ("mkdtemp failed");

        return std::filesystem::path (buffer.data());
    }

    static vx40sim::SimulatorOptions options (const std::filesystem::path& dir, uint32_t rate, vx40sim::Fault fault)
    {
        vx40sim::SimulatorOptions o;
        o.fileDirectory = (dir / "files").string();
        o.linkPath = (dir / "VX40_AT_PORT").string();
        o.bytesPerSecond = rate;
        o.fault = fault;
        return o;
    }
};

/** Bytes that hold every byte value, then pseudo-random ones. */
inline std::string binaryTestData (size_t size, unsigned seed = 7)
{
    std::string bytes (size, '\0');
    std::mt19937 generator (seed);

    // With size 300, bytes 0 to 255 count up and the last 44 come from the generator; the same
    // seed repeats them exactly.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char> (i < 256 ? i : generator() & 0xFF);

    return bytes;
}
