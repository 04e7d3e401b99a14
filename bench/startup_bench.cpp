// vx40-startup-bench: how long the configurator takes from its start until
// its window is on the screen at its own size (640 x 444), with the fonts the
// machine has and with 500 more font files in the user's font folder.
//
// JUCE on Linux used to open every installed font file to list them before
// the first text could be measured, so a desktop with thousands of fonts
// waited seconds for the window. The program now draws with its own embedded
// typeface and opens no font folder; this benchmark shows whether the start
// still grows with the fonts.
//
// The built program is started as a child process, N times each way, the two
// ways taking turns; one start each way comes first and is not counted (it
// brings the program and the font files into the page cache). A second X
// connection watches the windows that come onto the root, as a window manager
// would: a start ends when the child's window (_NET_WM_PID) is mapped at
// 640 x 444. Then the child is ended and the next one started.
//
// Every start has a home of its own (HOME and the XDG folders): nothing of the
// user's is read or written. The extra fonts go into $XDG_DATA_HOME/fonts of
// that home (the folder fontconfig's configuration names for the user's fonts),
// as hard links to the installed font files under names of their own (copies
// where a hard link cannot be made). Nothing is put into the system's folders.
//
// Goal: a median of 0.1 s or less, and the same with the extra fonts.
//
// Needs a display (e.g. xvfb-run -a vx40-startup-bench).
//
// Usage: vx40-startup-bench [--runs N] [--fonts N] [--program PATH]
//   --program   another build of the configurator, e.g. an older one to compare

#include "ChildProcess.h"
#include "ScopedEnvironment.h"
#include "TemporaryDirectory.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>

#include "BareXServer.h"   // last: Xlib's macros clash with JUCE's names
#include <X11/Xatom.h>

namespace vx40::bench
{

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int windowWidth = 640, windowHeight = 444;   // the main window at start: the menu bar over 640 x 420 of controls
constexpr double goalSeconds = 0.1;
constexpr auto startLimit = std::chrono::seconds (30);   // one start that never shows its window

/** The folders fontconfig's configuration names for the system's fonts. */
const std::vector<fs::path> systemFontFolders { "/usr/share/fonts", "/usr/local/share/fonts" };

bool isFontFile (const fs::path& file)
{
    // The kinds JUCE's font list reads.
    auto extension = file.extension().string();
    std::transform (extension.begin(), extension.end(), extension.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return extension == ".ttf" || extension == ".otf" || extension == ".pfb" || extension == ".pcf";
}

std::vector<fs::path> installedFontFiles()
{
    std::vector<fs::path> files;

    for (const auto& folder : systemFontFolders)
    {
        std::error_code error;
        for (fs::recursive_directory_iterator it (folder, error), end; ! error && it != end; it.increment (error))
            if (it->is_regular_file() && isFontFile (it->path()))
                files.push_back (it->path());
    }

    std::sort (files.begin(), files.end());
    return files;
}

/** `count` font files in `folder`, made from the installed TrueType ones in turn.
    Returns how many of them are copies rather than hard links. */
int addExtraFonts (const fs::path& folder, int count, const std::vector<fs::path>& installed)
{
    std::vector<fs::path> sources;
    std::copy_if (installed.begin(), installed.end(), std::back_inserter (sources),
                  [] (const fs::path& f) { auto e = f.extension().string(); return e == ".ttf" || e == ".TTF"; });

    if (sources.empty())
        throw std::runtime_error ("no installed TrueType font to make the extra fonts from");

    fs::create_directories (folder);
    int copies = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto& source = sources[static_cast<size_t> (i) % sources.size()];
        char prefix[32];
        std::snprintf (prefix, sizeof (prefix), "extra-%04d-", i);
        const auto target = folder / (prefix + source.filename().string());

        std::error_code error;
        fs::create_hard_link (source, target, error);

        if (error)
        {
            fs::copy_file (source, target);
            ++copies;
        }
    }

    return copies;
}

/** A home of its own for the started program: HOME and the XDG folders. */
struct PrivateHome
{
    explicit PrivateHome (const char* name) : directory (name) {}

    std::map<std::string, std::string> environment() const
    {
        const auto& home = directory.path();
        return { { "HOME", home.string() },
                 { "XDG_CONFIG_HOME", (home / ".config").string() },
                 { "XDG_STATE_HOME", (home / ".local/state").string() },
                 { "XDG_CACHE_HOME", (home / ".cache").string() },
                 { "XDG_DATA_HOME", (home / ".local/share").string() } };
    }

    fs::path fontFolder() const   { return directory.path() / ".local/share/fonts"; }

    test::TemporaryDirectory directory;
};

/** Watches, on a connection of its own, the windows that come onto the root. */
class WindowWatch
{
public:
    explicit WindowWatch (Display* d) : display (d), pidAtom (XInternAtom (d, "_NET_WM_PID", False))
    {
        XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
        XSync (display, False);
    }

    /** Forgets the windows seen so far (and their events). */
    void reset()
    {
        XSync (display, False);
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
        }
        windows.clear();
    }

    /** Waits until a window of process `pid` is mapped at windowWidth x windowHeight,
        or `deadline`, or until `stillRunning` says the process has ended. */
    bool waitForWindowOf (pid_t pid, Clock::time_point deadline, const std::function<bool()>& stillRunning)
    {
        while (Clock::now() < deadline)
        {
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
                note (event);
            }

            for (auto& [window, state] : windows)
                if (state.mapped && state.width == windowWidth && state.height == windowHeight && ownerOf (window) == pid)
                    return true;

            if (! stillRunning())
                return false;

            pollfd connection { ConnectionNumber (display), POLLIN, 0 };
            ::poll (&connection, 1, 20);
        }

        return false;
    }

    /** What was seen of the windows, for a start that failed. */
    std::string describe() const
    {
        std::string text;
        for (const auto& [window, state] : windows)
            text += "  window 0x" + hex (window) + ": " + std::to_string (state.width) + " x " + std::to_string (state.height)
                  + (state.mapped ? ", mapped" : ", not mapped") + "\n";
        return text.empty() ? "  no window was made\n" : text;
    }

private:
    struct State
    {
        int width = 0, height = 0;
        bool mapped = false;
    };

    void note (const XEvent& event)
    {
        switch (event.type)
        {
            case CreateNotify:    windows[event.xcreatewindow.window] = { event.xcreatewindow.width, event.xcreatewindow.height, false }; break;
            case ConfigureNotify: windows[event.xconfigure.window].width = event.xconfigure.width;
                                  windows[event.xconfigure.window].height = event.xconfigure.height; break;
            case MapNotify:       windows[event.xmap.window].mapped = true; break;
            case UnmapNotify:     windows[event.xunmap.window].mapped = false; break;
            case DestroyNotify:   windows.erase (event.xdestroywindow.window); break;
            default: break;
        }
    }

    pid_t ownerOf (Window window) const
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        pid_t pid = -1;

        if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success
            && data != nullptr && format == 32 && count == 1)
            pid = static_cast<pid_t> (*reinterpret_cast<unsigned long*> (data));

        if (data != nullptr)
            XFree (data);

        return pid;
    }

    static std::string hex (unsigned long value)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%lx", value);
        return text;
    }

    Display* display;
    Atom pidAtom;
    std::map<Window, State> windows;
};

struct Way
{
    const char* name;
    const PrivateHome& home;
    std::vector<double> seconds;
    int failures = 0;
};

/** Starts the program once; the seconds until its window showed, or nothing. */
std::optional<double> startOnce (const std::string& program, const PrivateHome& home, WindowWatch& watch)
{
    watch.reset();

    test::ChildSetup setup;
    setup.environment = home.environment();
    setup.workingDirectory = home.directory.path().string();

    const auto began = Clock::now();
    test::ChildProcess child (program, setup);

    const bool shown = watch.waitForWindowOf (child.id(), began + startLimit, [&child]
    {
        // Asked without reaping it: ChildProcess collects its exit status.
        siginfo_t info {};
        return ::waitid (P_PID, static_cast<id_t> (child.id()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    });
    const auto seconds = std::chrono::duration<double> (Clock::now() - began).count();

    if (! shown)
    {
        std::fprintf (stderr, "the window did not show at %d x %d within %lld s; the windows seen:\n%s", windowWidth,
                      windowHeight, (long long) startLimit.count(), watch.describe().c_str());
        const auto result = child.stop();
        std::fprintf (stderr, "exit status %d\n%s%s", result.exitStatus, result.out.c_str(), result.err.c_str());
        return std::nullopt;
    }

    child.stop();
    return seconds;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

void printRow (const Way& way)
{
    if (way.seconds.empty())
    {
        std::printf ("%-34s %6d  %8s %8s %8s  %d failed\n", way.name, 0, "-", "-", "-", way.failures);
        return;
    }

    const auto [lowest, highest] = std::minmax_element (way.seconds.begin(), way.seconds.end());
    const auto mid = median (way.seconds);
    const auto failed = way.failures > 0 ? ", " + std::to_string (way.failures) + " failed" : std::string();
    std::printf ("%-34s %6zu  %6.3f s %6.3f s %6.3f s  %s%s\n", way.name, way.seconds.size(), mid, *lowest, *highest,
                 mid <= goalSeconds ? "within the goal" : "OVER THE GOAL", failed.c_str());
}

int run (const std::string& program, int runs, int extraFonts)
{
    auto* display = test::prepareBareXServer();
    if (display == nullptr)
    {
        std::fprintf (stderr, "vx40-startup-bench needs a display (try xvfb-run -a)\n");
        return 2;
    }

    // The programs read only the fonts of the folders of fontconfig's configuration.
    const test::ScopedEnvironment noFontPath ("JUCE_FONT_PATH", std::nullopt);

    const auto installed = installedFontFiles();
    const PrivateHome plainHome ("vx40-startup-bench-home");
    const PrivateHome fontHome ("vx40-startup-bench-fonts");
    const auto copies = addExtraFonts (fontHome.fontFolder(), extraFonts, installed);

    const std::string withFonts = "+ " + std::to_string (extraFonts) + " in $XDG_DATA_HOME/fonts";
    std::vector<Way> ways { { "the machine's fonts", plainHome, {}, 0 }, { withFonts.c_str(), fontHome, {}, 0 } };

    std::printf ("%s\n", program.c_str());
    std::printf ("from the start to the window mapped at %d x %d, %d starts each way in turns (goal: median <= %.2f s)\n",
                 windowWidth, windowHeight, runs, goalSeconds);
    std::printf ("fonts: %zu files in the system's font folders; %d extra in a private $XDG_DATA_HOME/fonts (%d hard links, %d copies)\n",
                 installed.size(), extraFonts, extraFonts - copies, copies);
    double load[1] = { 0 };
    if (getloadavg (load, 1) == 1)
        std::printf ("load average at the start: %.2f\n", load[0]);
    std::printf ("\n%-34s %6s  %8s %8s %8s\n", "fonts", "starts", "median", "least", "most");

    WindowWatch watch (display);

    // Not counted: the program and the fonts into the page cache.
    for (auto& way : ways)
        startOnce (program, way.home, watch);

    for (int i = 0; i < runs; ++i)
        for (auto& way : ways)
        {
            if (auto seconds = startOnce (program, way.home, watch))
                way.seconds.push_back (*seconds);
            else
                ++way.failures;
        }

    for (const auto& way : ways)
        printRow (way);

    XCloseDisplay (display);

    const bool allShown = std::all_of (ways.begin(), ways.end(), [] (const Way& w) { return w.failures == 0; });
    return allShown ? 0 : 1;
}

} // namespace

} // namespace vx40::bench

int main (int argc, char** argv)
{
    using namespace vx40;
    using namespace vx40::bench;

    std::string program = VX40_CONFIGURATOR_PROGRAM;
    int runs = 10, extraFonts = 500;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::atoi (argv[++i]);
        else if (std::strcmp (argv[i], "--fonts") == 0 && i + 1 < argc)
            extraFonts = std::atoi (argv[++i]);
        else if (std::strcmp (argv[i], "--program") == 0 && i + 1 < argc)
            program = fs::absolute (argv[++i]).string();
        else
        {
            std::fprintf (stderr, "usage: %s [--runs N] [--fonts N] [--program PATH]\n", argv[0]);
            return 2;
        }
    }

    if (! fs::is_regular_file (program))
    {
        std::fprintf (stderr, "vx40-startup-bench: no program %s\n", program.c_str());
        return 2;
    }

    if (runs < 1 || runs > 1000 || extraFonts < 0 || extraFonts > 100000)
    {
        std::fprintf (stderr, "--runs takes 1 to 1000, --fonts 0 to 100000\n");
        return 2;
    }

    try
    {
        return run (program, runs, extraFonts);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "vx40-startup-bench: %s\n", e.what());
        return 1;
    }
}
