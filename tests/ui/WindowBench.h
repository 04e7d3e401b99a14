#pragma once

// A configurator window wired to a simulated device on a pseudo-terminal, and
// the operator's jobs, run through the window's own buttons, confirmation
// boxes and shortcut.

#include "GuiTestSupport.h"
#include "Mp3Fixtures.h"
#include "SimulatorOnPseudoTerminal.h"

#include <serial/SerialPort.h>

#include <gtest/gtest.h>

#include <functional>

namespace vx40::test
{

namespace windowbench
{
    using sim::Fault;

    constexpr int ctrlShiftAlt = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier
                               | juce::ModifierKeys::altModifier;

    inline const std::string deviceList = "\r\n+49 30 1234567\r\n# Night shift\r\n+49 40 7654321\r\n";
    inline const juce::String deviceListInEditor = "+49 30 1234567\n# Night shift\n+49 40 7654321\n";
    inline const juce::String editorBefore = "+49 89 5550000\n# typed, not yet written";

    /** The operator's gong. */
    inline const std::string& localGongBytes()
    {
        static const std::string bytes = mp3TestData (7000, 2);
        return bytes;
    }

    enum class Job { read, writeYes, writeNo, gongWrite, gongRWrite, gongWriteNo, save, saveCancel };

    /** Pumps the message loop until `done` says so; false when `limitMs` passed first. */
    inline bool pumpUntil (const std::function<bool()>& done, int limitMs)
    {
        const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > giveUp)
                return false;

            pumpMessages (10);
        }

        return true;
    }

    /** Pumps the message loop until the window's job has ended and its outcome
        shows. The limit only keeps a hung job from hanging the suite. */
    inline void waitForJob (ui::MainContentComponent& content, int limitMs = 300000)
    {
        ASSERT_TRUE (pumpUntil ([&content] { return ! content.isTransferRunning(); }, limitMs)) << "the job never ended";
    }

    /** The ports the bench's machine has when its window starts, given the bench's device. */
    using PortsAtStart = std::function<serial::PortList (const SimulatorOnPseudoTerminal& device)>;

    /** The bench's device, the only port, named as discovery names a VX40's. */
    inline serial::PortList theDeviceAlone (const SimulatorOnPseudoTerminal& device)
    {
        return { namedPort (L"VX40 AT PORT (virtual)", device.portName()) };
    }

    /** These ports, whatever the device. */
    inline PortsAtStart portsAtStart (serial::PortList ports)
    {
        return [ports] (const SimulatorOnPseudoTerminal&) { return ports; };
    }

    /** A window wired to a simulated device, and the files around it. */
    struct Bench
    {
        /** A device answering as fast as it can, or paced at `bytesPerSecond`
            (11520 for 115200 baud), on a machine with the ports `atStart` gives. */
        explicit Bench (Fault fault = Fault::none, uint32_t bytesPerSecond = 0, const PortsAtStart& atStart = theDeviceAlone)
            : device (bytesPerSecond, fault),
              ports (atStart (device)),
              content (choosers.forWindow ([this] { return ports; })),
              probe { content }
        {
            device.putFile ("phone_numbers.txt", deviceList);
            device.putFile ("gong.mp3", binaryTestData (5000, 1));
            localGong = juce::File (device.scratchPath ("local gong.mp3").string());
            localGong.replaceWithData (localGongBytes().data(), localGongBytes().size());
            saveTarget = juce::File (device.scratchPath ("saved.mp3").string());

            choosers.gongSave = [this] { return saveTarget; };
            probe.phoneNumbers().setText (editorBefore);
        }

        /** Runs the job through the window and returns once its outcome shows. */
        void run (Job job)
        {
            start (job);
            waitForJob (content);
        }

        /** Starts the job through the window (after its confirmation or dialog);
            the job then runs on the window's worker. */
        void start (Job job)
        {
            switch (job)
            {
                case Job::read:
                    click (probe.readButton());
                    break;

                case Job::writeYes:
                case Job::writeNo:
                    click (probe.writeButton());
                    ASSERT_TRUE (answerAlert (job == Job::writeYes ? "Yes" : "No"));
                    break;

                case Job::gongWrite:
                case Job::gongRWrite:
                case Job::gongWriteNo:
                {
                    auto& panel = job == Job::gongRWrite ? probe.gongR() : probe.gong();
                    GongComponentProbe { panel }.path().setText (localGong.getFullPathName());
                    GongComponentProbe { panel }.write().triggerClick();
                    ASSERT_TRUE (waitForFileCheck (panel));
                    ASSERT_TRUE (answerAlert (job == Job::gongWriteNo ? "No" : "Yes"));
                    break;
                }

                case Job::save:
                case Job::saveCancel:
                    if (job == Job::saveCancel)
                        choosers.gongSave = [] { return juce::File(); };
                    ASSERT_TRUE (content.keyPressed (juce::KeyPress ('R', ctrlShiftAlt, 0)));
                    break;
            }
        }

        SimulatorOnPseudoTerminal device;

        /** The ports the machine has: the window lists them when it lists
            afresh (its port watcher, Refresh). A port chosen that goes stays
            chosen, listed as unplugged. */
        serial::PortList ports;

        TestCollaborators choosers;   // before the window, which asks them
        ui::MainContentComponent content;
        MainContentComponentProbe probe;
        juce::File localGong, saveTarget;
    };

    /** How the write questions name the bench's device: the port's short name
        is the last part of the name it is opened by, the simulator's link. */
    inline juce::String deviceOnPort (const SimulatorOnPseudoTerminal& device)
    {
        const juce::String port (device.portName().c_str());
        return "the VX40 on " + port.fromLastOccurrenceOf ("/", false, false);
    }

    inline std::string fileBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    inline bool portIsFree (const std::wstring& port)
    {
        serial::OpenError error;
        return serial::openSerialPort (port, error) != nullptr;
    }
}

} // namespace vx40::test
