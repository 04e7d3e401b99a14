// vx40-window-bench: how long the configurator's window is kept from its
// message thread while a gong is written to and saved from a device at
// 115200 baud.
//
// The program's window (app::MainWindow: the menu bar over the real window
// content, MainContentComponent) is shown on the display, and the content
// drives the device simulator, which runs in this process on a
// pseudo-terminal paced at 11,520 bytes a second. The jobs start as the
// operator starts them: the gong write through its "Confirm Overwrite" box,
// the save through Ctrl+Shift+Alt+R and its (replaced) save dialog. A
// juce::Timer ticks every 10 ms on the message thread; the longest gap between
// two ticks while a job runs is how long the window could not react. The goal
// is under 50 ms. The 99th percentile of the gaps and the number of gaps of
// 50 ms or more are printed too, and the load average: other programs busy on
// the processors delay the message thread as well. A first row watches ten
// seconds without any job, for the machine's own share.
//
// --blocking runs the same two jobs the way the window used to run them: the
// jobs layer called on the message thread, for the figure before.
//
// Needs a display (e.g. xvfb-run -a vx40-window-bench). A 1 MB run takes
// about three minutes; --size 150K a short one.
//
// Usage: vx40-window-bench [--size 1M] [--blocking]

#include <app/MainWindow.h>
#include <ui/GongComponent.h>
#include <ui/MainContentComponent.h>
#include <jobs/DeviceJobs.h>
#include <jobs/LocalFiles.h>

#include "ScopedEnvironment.h"
#include "SimulatorOnPseudoTerminal.h"
#include "TemporaryDirectory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vx40::bench
{

namespace
{

constexpr uint32_t lineRate = 11520;   // bytes a second at 115200 baud, 8N1
constexpr double goalMs = 50.0;

/** The ticks of a 10 ms timer on the message thread: the gaps between them. */
struct TickWatch : juce::Timer
{
    void begin()
    {
        gapsMs.clear();
        last = juce::Time::getMillisecondCounterHiRes();
        startTimer (10);
    }

    void end()
    {
        stopTimer();
        note();   // the gap up to the end counts too
    }

    void timerCallback() override   { note(); }

    void note()
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        gapsMs.push_back (now - last);
        last = now;
    }

    double longest() const   { return gapsMs.empty() ? 0.0 : *std::max_element (gapsMs.begin(), gapsMs.end()); }

    double percentile (double p) const
    {
        if (gapsMs.empty())
            return 0.0;

        auto sorted = gapsMs;
        std::sort (sorted.begin(), sorted.end());
        return sorted[std::min (sorted.size() - 1, static_cast<size_t> (p / 100.0 * sorted.size()))];
    }

    int countOver (double ms) const
    {
        return static_cast<int> (std::count_if (gapsMs.begin(), gapsMs.end(), [ms] (double gap) { return gap >= ms; }));
    }

    std::vector<double> gapsMs;
    double last = 0;
};

struct Row
{
    const char* job = "";
    double seconds = 0;
    int ticks = 0;
    double longestGapMs = 0, p99GapMs = 0;
    int gapsOverGoal = 0;
    juce::String status;
    bool bytesMatch = true;
};

void printHeader()
{
    std::printf ("%-11s %11s %9s %7s %12s %9s %9s  %s\n", "job", "size", "time", "ticks", "longest gap", "99th pct",
                 ">= 50 ms", "status");
}

void printRow (const Row& row, uint64_t size)
{
    std::printf ("%-11s %8.1f KB %7.1f s %7d %9.1f ms %6.1f ms %9d  %s%s\n", row.job, size / 1024.0, row.seconds,
                 row.ticks, row.longestGapMs, row.p99GapMs, row.gapsOverGoal, row.status.toRawUTF8(),
                 row.bytesMatch ? "" : "  (BYTES DIFFER)");
}

std::string fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

/** The AlertWindow that is showing, or null. */
juce::AlertWindow* showingAlert()
{
    auto* manager = juce::ModalComponentManager::getInstance();

    for (int i = manager->getNumModalComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (i)))
            return alert;

    return nullptr;
}

/** The window's control of type T that screen readers know by `title`, or null. */
template <typename T>
T* findByTitle (juce::Component& parent, const juce::String& title)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<T*> (child); found != nullptr && child->getTitle() == title)
            return found;

        if (auto* found = findByTitle<T> (*child, title))
            return found;
    }

    return nullptr;
}

/** What the window's status line says (the label screen readers call "Status"). */
juce::String statusLine (juce::Component& content)
{
    auto* label = findByTitle<juce::Label> (content, "Status");
    return label != nullptr ? label->getText() : juce::String();
}

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Runs `start` on the message thread, then pumps until `running` says the job has
    ended; times it and watches the ticks meanwhile. */
Row measure (const char* name, const std::function<void()>& start, const std::function<bool()>& running)
{
    TickWatch watch;
    watch.begin();
    const auto began = juce::Time::getMillisecondCounterHiRes();

    start();

    while (running())
        pump (5);

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - began) / 1000.0;
    watch.end();

    Row row;
    row.job = name;
    row.seconds = seconds;
    row.ticks = static_cast<int> (watch.gapsMs.size()) - 1;
    row.longestGapMs = watch.longest();
    row.p99GapMs = watch.percentile (99.0);
    row.gapsOverGoal = watch.countOver (goalMs);
    return row;
}

uint64_t parseSize (const char* text)
{
    char* end = nullptr;
    const auto value = std::strtod (text, &end);
    auto multiplier = 1.0;

    if (end != nullptr && (*end == 'K' || *end == 'k'))
        multiplier = 1024.0;
    else if (end != nullptr && (*end == 'M' || *end == 'm'))
        multiplier = 1024.0 * 1024.0;

    return static_cast<uint64_t> (value * multiplier);
}

int run (uint64_t size, bool blocking)
{
    test::SimulatorOnPseudoTerminal device (lineRate);
    const auto port = device.portName();
    const auto gong = test::binaryTestData (size, 21);
    const juce::File localGong (device.scratchPath ("local.mp3").string());
    const juce::File saved (device.scratchPath ("saved.mp3").string());
    localGong.replaceWithData (gong.data(), gong.size());

    serial::PortInfo simulatorPort;
    simulatorPort.displayName = L"VX40 AT PORT (virtual)";
    simulatorPort.portName = port;

    ui::WindowCollaborators collaborators;
    collaborators.listPorts = [simulatorPort] { return serial::PortList { simulatorPort }; };
    collaborators.chooseGongSaveFile = [saved] (const juce::String&, const juce::File&) { return saved; };
    ui::MainContentComponent content (std::move (collaborators));

    // The program's own window, with its menu bar over the content.
    juce::ApplicationCommandManager commands;
    app::MainWindow window ("vx40-window-bench", commands, [] {}, [simulatorPort] { return serial::PortList { simulatorPort }; });
    window.setContentNonOwned (&content, true);
    pump (200);
    std::printf ("window %d x %d (menu bar %d, content %d x %d)\n", window.getWidth(), window.getHeight(),
                 app::MainWindow::menuBarHeight, content.getWidth(), content.getHeight());

    std::printf ("%s, %.1f KB at %u bytes/s; a timer every 10 ms on the message thread (goal: longest gap < %.0f ms)\n",
                 blocking ? "jobs on the message thread, as the window used to run them" : "the window's jobs",
                 size / 1024.0, lineRate, goalMs);
    // Other programs competing for the processors delay the message thread too.
    double load[1] = { 0 };
    if (getloadavg (load, 1) == 1)
        std::printf ("load average at the start: %.2f on %d processors\n\n", load[0], juce::SystemStats::getNumCpus());

    printHeader();

    // The same watch over ten seconds without a job: what the machine itself costs.
    const auto idleUntil = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    printRow (measure ("no job", [] {}, [idleUntil] { return juce::Time::getMillisecondCounterHiRes() < idleUntil; }), 0);

    Row write, save;

    if (blocking)
    {
        juce::String status;
        bool done = false;

        write = measure ("gong write", [&]
        {
            juce::MessageManager::callAsync ([&]
            {
                // As the window does: the local file read once, its bytes written.
                auto local = jobs::loadLocalFile (localGong.getFullPathName().toStdString(), jobs::LocalFileKind::gong);
                status = local.succeeded() ? jobs::writeGong (port, jobs::GongSlot::first, jobs::DeviceBytes { std::move (local.data) }).status : local.status;
                done = true;
            });
        }, [&] { return ! done; });
        write.status = status;

        done = false;
        save = measure ("gong save", [&]
        {
            juce::MessageManager::callAsync ([&]
            {
                status = jobs::saveGong (port, jobs::GongSlot::first, saved.getFullPathName().toStdString()).status;
                done = true;
            });
        }, [&] { return ! done; });
        save.status = status;
    }
    else
    {
        write = measure ("gong write", [&]
        {
            // As the operator does it: the path into the first gong row, its Write, "Yes".
            if (auto* path = findByTitle<juce::TextEditor> (content, "Gong audio file"))
                path->setText (localGong.getFullPathName());
            if (auto* writeButton = findByTitle<juce::Button> (content, "Write gong audio to device"))
                writeButton->triggerClick();
            // "Yes" to "Confirm Overwrite", and before it to "Not an MP3 File" for test bytes that are
            // none; each comes once the panel's MP3 check (beside the message thread) has reported.
            auto* panel = findByTitle<ui::GongComponent> (content, "Gong audio");
            for (int box = 0; box < 2; ++box)
            {
                pump (50);
                while (panel != nullptr && panel->isCheckingFile())
                    pump (10);
                if (auto* alert = showingAlert())
                    alert->triggerButtonClick ("Yes");
            }
            pump (50);
        }, [&] { return content.isTransferRunning(); });
        write.status = statusLine (content);

        save = measure ("gong save", [&]
        {
            constexpr int ctrlShiftAlt = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier
                                       | juce::ModifierKeys::altModifier;
            content.keyPressed (juce::KeyPress ('R', ctrlShiftAlt, 0));
        }, [&] { return content.isTransferRunning(); });
        save.status = statusLine (content);
    }

    write.bytesMatch = device.file ("gong.mp3") == gong;
    save.bytesMatch = fileBytes (saved) == gong;

    printRow (write, size);
    printRow (save, size);

    window.clearContentComponent();
    return write.bytesMatch && save.bytesMatch ? 0 : 1;
}

} // namespace

} // namespace vx40::bench

// Xlib last: it defines macros (KeyPress among them) that clash with JUCE's names.
#include "BareXServer.h"

int main (int argc, char** argv)
{
    using namespace vx40;
    using namespace vx40::bench;

    // The window records its jobs: into a log of the bench's own, not the user's.
    const test::TemporaryDirectory stateFolder ("vx40-window-bench-state");
    const test::ScopedEnvironment stateHome ("XDG_STATE_HOME", stateFolder.path().string());

    uint64_t size = 1024 * 1024;
    bool blocking = false;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--size") == 0 && i + 1 < argc)
            size = parseSize (argv[++i]);
        else if (std::strcmp (argv[i], "--blocking") == 0)
            blocking = true;
        else
        {
            std::fprintf (stderr, "usage: %s [--size 1M|150K|BYTES] [--blocking]\n", argv[0]);
            return 2;
        }
    }

    if (size == 0)
    {
        std::fprintf (stderr, "the size must be at least one byte\n");
        return 2;
    }

    return test::runWithJuceGui ("vx40-window-bench", [&]
    {
        // The window remembers into a folder of the benchmark's own, not the user's.
        const test::TemporaryDirectory settingsHome ("vx40-window-bench-settings");
        const test::ScopedEnvironment configHome ("XDG_CONFIG_HOME", settingsHome.path().string());

        return run (size, blocking);
    });
}
