#pragma once

// Simulated units that each say who they are, with their files in folders of
// their own, and vx40ctl run against them as a script runs it, with a job log
// of the test's own: the unit commands' tests share them.

#include "ChildProcess.h"
#include "DeviceSimulator.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"

#include <jobs/UnitBundle.h>

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace vx40::test::units
{
    namespace fs = std::filesystem;

    inline const char* const list = "phone_numbers.txt";
    inline const char* const gong = "gong.mp3";
    inline const char* const gongR = "gongR.mp3";

    /** A simulated unit with an identity of its own, its files in a folder of its own. */
    struct Unit
    {
        Unit (const fs::path& folder, const std::string& model, const std::string& serialNumber, uint32_t rate)
            : files (folder / "files"), port ((folder / "port").string())
        {
            options.fileDirectory = files.string();
            options.linkPath = port;
            options.bytesPerSecond = rate;
            options.model = model;
            options.serialNumber = serialNumber;
            options.firmware = "2.1.7";
            plugIn();
        }

        /** The unit (again), behind the same port, with the files it held. */
        void plugIn()   { simulator = std::make_unique<sim::DeviceSimulator> (options); }

        std::string file (const std::string& name) const                     { return fileContents (files / name); }
        bool has (const std::string& name) const                             { return fs::exists (files / name); }
        void put (const std::string& name, const std::string& bytes) const   { writeFileContents (files / name, bytes); }

        bool heardAFileCommand() const
        {
            for (const auto& line : simulator->commandLog())
                if (line.rfind ("AT+FS", 0) == 0)
                    return true;
            return false;
        }

        const fs::path files;
        const std::string port;
        sim::SimulatorOptions options;
        std::unique_ptr<sim::DeviceSimulator> simulator;   // reset: the unit is gone
    };

    /** Units, a job log and a working folder of the test's own. */
    struct Bench
    {
        Unit& add (const std::string& model, const std::string& serialNumber, uint32_t rate = 0)
        {
            const auto folder = scratch / ("unit" + std::to_string (units.size() + 1));
            fs::create_directories (folder);
            return units.emplace_back (folder, model, serialNumber, rate);
        }

        ChildSetup setup (std::vector<std::string> arguments) const
        {
            ChildSetup s;
            s.arguments = std::move (arguments);
            s.environment["XDG_STATE_HOME"] = (scratch / "state").string();
            s.environment["XDG_RUNTIME_DIR"] = (scratch / "runtime").string();
            return s;
        }

        ChildResult run (std::vector<std::string> arguments) const
        {
            return ChildProcess (VX40CTL_PROGRAM, setup (std::move (arguments))).wait();
        }

        /** The job log's lines, each parsed. */
        std::vector<juce::var> logged() const
        {
            const auto path = scratch / "state" / "vx40-configurator" / "jobs.log";
            std::vector<juce::var> records;

            if (fs::exists (path))
                for (const auto& line : linesOf (fileContents (path)))
                    records.push_back (juce::JSON::parse (juce::String::fromUTF8 (line.c_str())));

            return records;
        }

        TemporaryDirectory scratch { "vx40-unitapply" };
        const std::string bundle = (scratch / "unit.vx40unit").string();
        std::list<Unit> units;
    };

    inline std::vector<juce::var> jsonObjects (const std::string& text)
    {
        std::vector<juce::var> objects;
        for (const auto& line : linesOf (text))
        {
            juce::var parsed;
            EXPECT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (line.c_str()), parsed).wasOk()) << line;
            objects.push_back (parsed);
        }
        return objects;
    }

    inline std::string text (const juce::var& value)   { return value.toString().toStdString(); }

    /** "phone_numbers.txt=checked gong.mp3=incomplete ..." of an object's "files". */
    inline std::string fates (const juce::var& object)
    {
        std::string shown;
        if (const auto* files = object["files"].getArray())
            for (const auto& file : *files)
                shown += (shown.empty() ? "" : " ") + text (file["deviceFile"]) + "=" + text (file["fate"]);
        return shown;
    }

    /** The JSON object of the unit on `port`, among a run's. */
    inline juce::var objectFor (const std::vector<juce::var>& objects, const std::string& port)
    {
        for (const auto& object : objects)
            if (text (object["port"]) == port)
                return object;
        ADD_FAILURE() << "no object for " << port;
        return {};
    }

    /** Writes a bundle as unit save would, from these files and this reference. */
    inline void writeBundle (const std::string& path, const std::vector<jobs::BundleFile>& files, std::vector<std::string> absent,
                      const std::string& model = "VX40")
    {
        jobs::UnitBundleContents contents;
        contents.reference.maker = "Orvek";
        contents.reference.model = model;
        contents.files = files;
        contents.absent = std::move (absent);
        ASSERT_TRUE (jobs::writeUnitBundle (jobs::LocalPath { path }, contents, "2027-01-01T13:26:40.000+01:00", "0.8.0").succeeded());
    }

} // namespace vx40::test::units
