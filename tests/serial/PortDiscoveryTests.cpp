// Port discovery on Linux against fixture trees laid out like the real sysfs
// (class links into /sys/devices, `device` links, USB attribute files) and a
// /dev with virtual-port links.

#include "ChildProcess.h"
#include "OwnPortFolder.h"
#include "PortLists.h"
#include "PseudoTerminal.h"
#include "ScopedEnvironment.h"
#include "TemporaryDirectory.h"

#include "serial/PortDiscovery.h"
#include "serial/SerialPort.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace vx40::test
{

namespace fs = std::filesystem;
namespace sp = vx40::serial;

namespace
{
    /** A root directory holding sys/ and dev/ as a Linux machine has them. */
    struct MachineTree
    {
        // Declared first because root and virtualPorts are built from its path, and members are
        // initialised in the order they are declared.
        TemporaryDirectory scratch { "vx40-sysfs" };
        fs::path root = scratch / "root";
        fs::path virtualPorts = scratch / "vx40-ports";   // the per-user link directory, outside the root

        // Even a tree that no case adds to has its class directory and dev/pts, so "no serial port
        // at all" means empty directories, not missing ones. The mode is replaced because
        // create_directories leaves it to the umask: with a umask of 002 the group could write,
        // and the links of such a folder are not listed.
        MachineTree()
        {
            fs::create_directories (root / "sys/class/tty");
            fs::create_directories (root / "dev/pts");
            fs::create_directories (virtualPorts);
            fs::permissions (virtualPorts, fs::perms::owner_all, fs::perm_options::replace);   // as the simulator makes it
        }

        // Makes the parent directories on demand, so an attribute can be written before anything
        // else of its device exists. A path that goes through a class link ends up in the device's
        // real directory.
        void file (const fs::path& path, const std::string& content) const
        {
            fs::create_directories (path.parent_path());
            std::ofstream (path) << content;
        }

        /** A tty whose device sits at sys/devices/<ttyDir>, its `device` link pointing `deviceUp` levels above. */
        void tty (const std::string& name, const std::string& ttyDir, int deviceUp) const
        {
            const auto dir = root / "sys/devices" / ttyDir / "tty" / name;
            fs::create_directories (dir);
            // The target counts from sys/class/tty, so two levels up is the tree's own sys/. An
            // absolute /sys/devices target would lead out of the fixture to the machine running
            // the test.
            fs::create_symlink ("../../devices/" + ttyDir + "/tty/" + name, root / "sys/class/tty" / name);

            // With 0 no `device` link is made, which is how a tty without hardware looks.
            if (deviceUp > 0)
            {
                // The climb starts in <ttyDir>/tty/<name>. For pnp0/00:04 and ttyS0, three steps
                // lead to pnp0, and adding the last component, 00:04, gives the device directory
                // itself.
                std::string up;
                for (int i = 0; i < deviceUp; ++i)
                    up += "../";
                const auto target = fs::path (ttyDir).filename().string();
                fs::create_symlink (up + target, dir / "device");
            }
        }

        /** A USB device at sys/devices/pci0000:00/0000:00:14.0/usb1/<port>; attributes left out when empty. */
        std::string usbDevice (const std::string& port, const std::string& product, const std::string& manufacturer) const
        {
            // The returned path is relative to sys/devices, the form that usbInterface takes and
            // passes on to usbSerial and cdcAcm. The attribute texts end in a line feed as in the
            // real sysfs, so the expected names hold only if the reader strips it.
            const auto path = "pci0000:00/0000:00:14.0/usb1/" + port;
            const auto dir = root / "sys/devices" / path;
            file (dir / "idVendor", "2c7c\n");
            file (dir / "idProduct", "0125\n");
            // An empty string leaves the file out altogether instead of writing an empty one; the
            // fallbacks to manufacturer and generic name are tested against absent files.
            if (! product.empty())      file (dir / "product", product + "\n");
            if (! manufacturer.empty()) file (dir / "manufacturer", manufacturer + "\n");
            return path;
        }

        // Places an interface inside its device and names it after the device: usb1/1-1 with
        // number 2 becomes usb1/1-1/1-1:1.2. The product and ids stay one level up, in the device
        // directory, so a reader starting at the tty has to climb to find them.
        std::string usbInterface (const std::string& device, int number, const std::string& interfaceString) const
        {
            const auto path = device + "/" + fs::path (device).filename().string() + ":1." + std::to_string (number);
            file (root / "sys/devices" / path / "bInterfaceNumber", std::to_string (number) + "\n");
            if (! interfaceString.empty())
                file (root / "sys/devices" / path / "interface", interfaceString + "\n");
            return path;
        }

        /** ttyUSB: the usb-serial port device sits inside the interface, the tty inside it. */
        void usbSerial (const std::string& name, const std::string& interfacePath) const
        {
            // The `device` link leads here to the port directory, one level below the interface,
            // while cdcAcm's leads to the interface itself. For ttyUSB2 three steps up from
            // <interface>/ttyUSB2/tty/ttyUSB2 give <interface>, and the name brings it back to
            // <interface>/ttyUSB2. Discovery has to find the USB attributes from both depths.
            const auto portDir = interfacePath + "/" + name;
            fs::create_directories (root / "sys/devices" / portDir);
            const auto dir = root / "sys/devices" / portDir / "tty" / name;
            fs::create_directories (dir);
            fs::create_symlink ("../../devices/" + portDir + "/tty/" + name, root / "sys/class/tty" / name);
            fs::create_symlink ("../../../" + name, dir / "device");
        }

        /** ttyACM: the tty hangs directly off the interface. */
        void cdcAcm (const std::string& name, const std::string& interfacePath) const   { tty (name, interfacePath, 3); }

        // tty must come first: the type is written through the class link it makes, and so lands
        // in the device's directory. Type 0 is the kernel's value for a port where no UART was
        // found.
        void uart (const std::string& name, const std::string& parent, int type) const
        {
            tty (name, parent, 3);
            file (root / "sys/class/tty" / name / "type", std::to_string (type) + "\n");
        }

        // A plain file stands for a live terminal, and a number without a file for one that has
        // ended. A link to /dev/pts/3 is therefore judged by dev/pts/3 under the tree's root, not
        // by the terminals open on the machine running the test.
        void pts (int number) const   { file (root / "dev/pts" / std::to_string (number), ""); }
        void devLink (const std::string& name, const std::string& target) const   { fs::create_symlink (target, root / "dev" / name); }
        void userLink (const std::string& name, const std::string& target) const  { fs::create_symlink (target, virtualPorts / name); }

        PortNames list() const   { return portNames (sp::listPortInfosUnder (root.string(), virtualPorts.string())); }
    };

    // Cuts each character to one byte, which is right for ASCII only; it serves failure messages,
    // not comparisons.
    std::string narrow (const std::wstring& s)   { return std::string (s.begin(), s.end()); }

    /** The user that fixture files are handed to, to stand for someone else. */
    constexpr uid_t otherUser = 65534;

    /** Hands a file (not what a symlink points at) to otherUser; needs root. */
    void giveToOtherUser (const fs::path& path)
    {
        // A failed hand-over has to stop the test. Left unnoticed, the check that links in /dev
        // count whoever owns the terminal would pass with a terminal that is still the user's own.
        if (::lchown (path.c_str(), otherUser, otherUser) != 0)
            throw std::runtime_error ("lchown " + path.string() + " failed");
    }

    /** Sets or clears an environment variable, and puts the old value back
        when it goes, whatever way the test ends. */
    std::string describe (const PortNames& ports)
    {
        std::string text;
        for (const auto& [key, value] : ports)
            text += "  \"" + narrow (key) + "\" -> \"" + narrow (value) + "\"\n";
        // An empty list gets a line of its own, so that a failure message doesn't break off after
        // "found:".
        return text.empty() ? "  (none)\n" : text;
    }
}

// Every case builds a fresh tree, lists it and compares the result twice: as a map from display
// name to path, and as a sequence of names.
TEST (PortDiscoveryLinux, ListsWhatAPersonCanPickAndNothingElse)
{
    struct Case
    {
        const char* what;
        std::function<void (const MachineTree&)> build;
        // An empty path, and "{userlink}" within a name, stand for the full path of the
        // VX40_AT_PORT user link. That path lies in a scratch directory that doesn't exist until
        // the case runs, so the table cannot spell it out.
        std::vector<std::pair<std::wstring, std::wstring>> expected;   // in map order
    };

    const Case cases[] =
    {
        { "no serial port at all", [] (const MachineTree&) {}, {} },

        { "USB adapter: product, plus an interface string that differs",
          [] (const MachineTree& t) { t.usbSerial ("ttyUSB2", t.usbInterface (t.usbDevice ("1-1", "EC25", "Quectel"), 2, "AT PORT")); },
          { { L"EC25 AT PORT (ttyUSB2)", L"/dev/ttyUSB2" } } },

        { "USB adapter: interface string equal to the product is not repeated",
          [] (const MachineTree& t) { t.usbSerial ("ttyUSB0", t.usbInterface (t.usbDevice ("1-2", "FT232R USB UART", "FTDI"), 0, "FT232R USB UART")); },
          { { L"FT232R USB UART (ttyUSB0)", L"/dev/ttyUSB0" } } },

        { "USB adapter without product string: manufacturer, else a generic name",
          [] (const MachineTree& t)
          {
              t.usbSerial ("ttyUSB0", t.usbInterface (t.usbDevice ("1-3", "", "Prolific"), 0, ""));
              t.usbSerial ("ttyUSB1", t.usbInterface (t.usbDevice ("1-4", "", ""), 0, ""));
          },
          { { L"Prolific (ttyUSB0)", L"/dev/ttyUSB0" }, { L"USB Serial Device (ttyUSB1)", L"/dev/ttyUSB1" } } },

        { "CDC-ACM modem on its interface",
          [] (const MachineTree& t) { t.cdcAcm ("ttyACM0", t.usbInterface (t.usbDevice ("3-1", "VX40", "Orvek"), 0, "CDC Abstract Control Model (ACM)")); },
          { { L"VX40 CDC Abstract Control Model (ACM) (ttyACM0)", L"/dev/ttyACM0" } } },

        { "on-board UART listed, serial8250 ghost and unknown-type port dropped",
          [] (const MachineTree& t)
          {
              // All four have a `device` link, so that is not what tells them apart. ttyS0 has a
              // type other than 0 and is listed. ttyAMA0 shows that type 0 drops a port under a
              // parent other than serial8250 too.
              t.uart ("ttyS0", "pnp0/00:04", 4);
              t.uart ("ttyS1", "platform/serial8250", 0);
              t.tty ("ttyS2", "platform/serial8250", 3);   // no type attribute
              t.uart ("ttyAMA0", "platform/fe201000.serial", 0);
          },
          { { L"Serial Port (ttyS0)", L"/dev/ttyS0" } } },

        { "consoles and pseudo-terminals under devices/virtual, and ttys without a device, are skipped",
          [] (const MachineTree& t)
          {
              // tty0 and ptmx are both virtual and without a device, so they could pass with
              // either check missing. ttyprintk and ttyX0 have one of the two properties each and
              // pin down both checks.
              t.tty ("tty0", "virtual/tty", 0);
              t.tty ("ptmx", "virtual/tty", 0);
              t.tty ("ttyprintk", "virtual/tty", 2);        // virtual, even with a device link
              t.tty ("ttyX0", "platform/orphan", 0);        // not virtual, but no device
          },
          {} },

        { "names differing only in case are two ports, upper case first",
          [] (const MachineTree& t)
          {
              // Upper case comes first because 'V' has a lower character code than 'v'. A map that
              // ignored case would fold the two virtual links into one entry and lose a port. The
              // underscore of a link's name is shown as a space, which gives the USB product and
              // the link vx40_link the same text up to the bracket.
              t.usbSerial ("ttyUSB0", t.usbInterface (t.usbDevice ("1-1", "vx40 link", ""), 0, ""));
              t.pts (3);
              t.pts (4);
              t.devLink ("vx40_link", "/dev/pts/3");
              t.devLink ("VX40_link", "/dev/pts/4");
          },
          { { L"VX40 link (virtual)", L"/dev/VX40_link" },
            { L"vx40 link (ttyUSB0)", L"/dev/ttyUSB0" },
            { L"vx40 link (virtual)", L"/dev/vx40_link" } } },

        { "virtual ports: links to live pseudo-terminals only",
          [] (const MachineTree& t)
          {
              // Terminals 3, 7 and 8 are live and 9 is not, so ttyV2 differs from ttyV0 just in
              // what it points at.
              t.pts (3);
              t.pts (7);
              t.pts (8);
              t.devLink ("ttyV0", "/dev/pts/3");           // what socat link=/dev/ttyV0 makes
              t.devLink ("ttyV1", "pts/8");                // relative to /dev
              t.devLink ("ttyV2", "/dev/pts/9");           // its program has stopped
              t.devLink ("ptmx", "pts/ptmx");              // the multiplexer, not a terminal
              t.devLink ("stdin", "/proc/self/fd/0");
              t.devLink ("modem", "ttyS0");
              t.file (t.root / "dev/ttyV3", "");           // not a link at all
              t.userLink ("VX40_AT_PORT", "/dev/pts/7");
              // Counted from the link's own folder, two levels up is the directory above the
              // scratch one, so the target is a dev/pts/3 outside the fixture's root.
              t.userLink ("Other_Sim", "../../dev/pts/3"); // relative, but not to /dev/pts from here
          },
          { { L"VX40 AT PORT (virtual)", L"" /* the user link's path, checked below */ },
            { L"ttyV0 (virtual)", L"/dev/ttyV0" },
            { L"ttyV1 (virtual)", L"/dev/ttyV1" } } },

        { "the same display name twice: both listed, each told apart by its path",
          [] (const MachineTree& t)
          {
              // The path is added to both names, not to the second alone, since a map keyed by the
              // bare name would keep one of the ports. The order given below rests on the scratch
              // path sorting after /dev, as one under /tmp does.
              t.pts (3);
              t.pts (4);
              t.devLink ("VX40_AT_PORT", "/dev/pts/3");
              t.userLink ("VX40_AT_PORT", "/dev/pts/4");
          },
          { { L"VX40 AT PORT (virtual) [/dev/VX40_AT_PORT]", L"/dev/VX40_AT_PORT" },
            { L"VX40 AT PORT (virtual) [{userlink}]", L"" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MachineTree tree;
        c.build (tree);

        const auto userLinkPath = (tree.virtualPorts / "VX40_AT_PORT").wstring();
        // Takes the key by value and returns the altered copy; a key without the placeholder comes
        // back unchanged.
        const auto withUserLink = [&] (std::wstring key)
        {
            const std::wstring placeholder = L"{userlink}";
            if (const auto at = key.find (placeholder); at != std::wstring::npos)
                key.replace (at, placeholder.size(), userLinkPath);
            return key;
        };

        PortNames expected;
        for (const auto& [key, value] : c.expected)
            expected[withUserLink (key)] = value.empty() ? userLinkPath : value;

        const auto found = tree.list();
        EXPECT_EQ (found, expected) << "found:\n" << describe (found) << "expected:\n" << describe (expected);

        // Map order is the order a person sees.
        std::vector<std::wstring> keys;
        for (const auto& entry : found)
            keys.push_back (entry.first);
        // The expected map sorts itself by the same rule as the found one, so comparing the two
        // cannot reveal a wrong order. The table's vector keeps the order as written and can.
        std::vector<std::wstring> expectedKeys;
        for (const auto& entry : c.expected)
            expectedKeys.push_back (withUserLink (entry.first));
        EXPECT_EQ (keys, expectedKeys);
    }
}

// Links count as one port when they lead to the same terminal, however their targets are spelled.
// Which name stays is fixed: a /dev link wins over one in the user's folder, and within a folder
// the first by name wins. ttyV1 is made before ttyV0 in the first case to show that the order of
// creation plays no part.
TEST (PortDiscoveryLinux, TwoNamesForOneDeviceAreListedOnce)
{
    struct Case
    {
        const char* what;
        std::function<void (const MachineTree&)> build;
        PortNames expected;   // the user link's path stands as "{userlink}"
    };

    const Case cases[] = {
        { "two /dev links to one pseudo-terminal: the first by name",
          [] (const MachineTree& t) { t.pts (3); t.devLink ("ttyV1", "/dev/pts/3"); t.devLink ("ttyV0", "pts/3"); },
          { { L"ttyV0 (virtual)", L"/dev/ttyV0" } } },

        { "a /dev link and a link in the user's folder to one pseudo-terminal: the /dev one",
          [] (const MachineTree& t) { t.pts (5); t.devLink ("ttyV0", "/dev/pts/5"); t.userLink ("VX40_AT_PORT", "/dev/pts/5"); },
          { { L"ttyV0 (virtual)", L"/dev/ttyV0" } } },

        { "two user links, one through a path that only resolves to the same terminal",
          [] (const MachineTree& t) { t.pts (6); t.userLink ("B_Sim", "/dev/pts/6"); t.userLink ("A_Sim", "/dev/pts/../pts/6"); },
          { { L"A Sim (virtual)", L"{userlink:A_Sim}" } } },

        { "a /dev link to a real port's node adds no second entry",
          [] (const MachineTree& t)
          {
              // The tree has no dev/ttyUSB0 node: the port is found through sysfs and its path
              // follows from the tty's name. The link vx40 leads to no pseudo-terminal, so it is
              // no virtual port either.
              t.usbSerial ("ttyUSB0", t.usbInterface (t.usbDevice ("1-1", "VX40", "Orvek"), 0, "AT PORT"));
              t.devLink ("vx40", "ttyUSB0");
          },
          { { L"VX40 AT PORT (ttyUSB0)", L"/dev/ttyUSB0" } } },

        { "links to different terminals stay apart",
          [] (const MachineTree& t) { t.pts (3); t.pts (4); t.devLink ("ttyV0", "/dev/pts/3"); t.userLink ("VX40_AT_PORT", "/dev/pts/4"); },
          { { L"VX40 AT PORT (virtual)", L"{userlink:VX40_AT_PORT}" }, { L"ttyV0 (virtual)", L"/dev/ttyV0" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MachineTree tree;
        c.build (tree);

        PortNames expected;
        // Copies the pair, because the path is rewritten below and the table is const.
        for (auto [name, path] : c.expected)
        {
            // The link's name stands between this prefix and the closing brace. "{userlink:A_Sim}"
            // has 16 characters and the prefix 10, so 16 - 10 - 1 = 5 characters are taken:
            // "A_Sim".
            const std::wstring prefix = L"{userlink:";
            if (path.rfind (prefix, 0) == 0)
                path = (tree.virtualPorts / path.substr (prefix.size(), path.size() - prefix.size() - 1)).wstring();
            expected[name] = path;
        }

        const auto found = tree.list();
        EXPECT_EQ (found, expected) << "found:\n" << describe (found) << "expected:\n" << describe (expected);
    }
}

TEST (PortDiscoveryLinux, UsbPortsCarryTheirIdentityAndStablePath)
{
    MachineTree tree;
    const auto device = tree.usbDevice ("1-1", "VX40", "Orvek");
    // The serial number belongs to the USB device, not to the interface, so it goes beside
    // idVendor. The second device gets none, which decides how its identity is formed.
    tree.file (tree.root / "sys/devices" / device / "serial", "0042\n");
    tree.usbSerial ("ttyUSB2", tree.usbInterface (device, 2, "AT PORT"));
    tree.cdcAcm ("ttyACM0", tree.usbInterface (tree.usbDevice ("1-2", "Gadget", ""), 0, ""));
    fs::create_directories (tree.root / "dev/serial/by-id");
    // Two levels up from dev/serial/by-id is dev, but the tree has no ttyUSB2 node there. The link
    // dangles, so a lookup that needed the node to exist would find no stable path.
    fs::create_symlink ("../../ttyUSB2", tree.root / "dev/serial/by-id/usb-Orvek_VX40_0042-if02-port0");

    const auto ports = sp::listPortInfosUnder (tree.root.string(), {});
    // Ends the test on a wrong count, because the indexes below would otherwise reach past the
    // end.
    ASSERT_EQ (ports.size(), 2u);

    // The indexes rest on the order of the list: the Gadget is made second but comes first.
    const auto& vx40 = ports[1];
    EXPECT_EQ (vx40.displayName, L"VX40 AT PORT (ttyUSB2)");
    EXPECT_EQ (vx40.portName, L"/dev/ttyUSB2");
    EXPECT_EQ (vx40.usbVendorId, uint16_t (0x2c7c));
    // The attribute is hexadecimal text without a prefix: "0125" has to be read as 0x0125, which
    // is 293, and not as 125.
    EXPECT_EQ (vx40.usbProductId, uint16_t (0x0125));
    // Kept as text, so the leading zeros survive.
    EXPECT_EQ (vx40.serialNumber, L"0042");
    EXPECT_EQ (vx40.interfaceName, L"AT PORT");
    EXPECT_EQ (vx40.interfaceNumber, 2);
    EXPECT_EQ (vx40.stablePath, L"/dev/serial/by-id/usb-Orvek_VX40_0042-if02-port0");
    // With a by-id link the identity is that path, which doesn't contain the ttyUSB number and so
    // still fits when the number changes.
    EXPECT_EQ (vx40.identity(), vx40.stablePath);

    const auto& gadget = ports[0];
    EXPECT_EQ (gadget.displayName, L"Gadget (ttyACM0)");
    EXPECT_TRUE (gadget.serialNumber.empty());
    EXPECT_TRUE (gadget.stablePath.empty());
    // The ids are written as four hexadecimal digits with leading zeros, followed by the port
    // path. The same gadget listed under another tty name gets another identity.
    EXPECT_EQ (gadget.identity(), L"usb:2c7c:0125:/dev/ttyACM0") << "no serial number: where it is plugged in decides";
}

// Each case sets up a good folder with one link and then spoils it, or leaves it good, in one
// respect. The ttyV0 link in /dev is the control: refusing the user's folder must not cost the
// ports found elsewhere.
TEST (PortDiscoveryLinux, VirtualPortDirectoryCountsOnlyWhenItIsPrivateToTheUser)
{
    // Another user could make the directory first (it may be in /tmp) and put
    // a link to a pseudo-terminal of their own in it. Root hands fixture
    // files to otherUser to stand for them.
    const bool root = ::geteuid() == 0;

    struct Case
    {
        const char* what;
        std::function<void (const MachineTree&)> build;   // after the link VX40_AT_PORT -> /dev/pts/7 is made
        bool listed;
        // Giving a file to another user takes root's rights; the remaining cases run for any user.
        bool needsRoot = false;
    };

    const Case cases[] =
    {
        { "our directory, mode 0700", [] (const MachineTree&) {}, true },
        { "group may read and enter, not write",
          [] (const MachineTree& t) { fs::permissions (t.virtualPorts, fs::perms::group_read | fs::perms::group_exec, fs::perm_options::add); },
          true },
        { "directory of another user", [] (const MachineTree& t) { giveToOtherUser (t.virtualPorts); }, false, true },
        { "group may write",
          [] (const MachineTree& t) { fs::permissions (t.virtualPorts, fs::perms::group_write, fs::perm_options::add); },
          false },
        { "others may write",
          [] (const MachineTree& t) { fs::permissions (t.virtualPorts, fs::perms::others_write, fs::perm_options::add); },
          false },
        { "world-writable with the sticky bit, like /tmp",
          [] (const MachineTree& t) { fs::permissions (t.virtualPorts, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace); },
          false },
        { "a symlink to a private directory of ours",
          [] (const MachineTree& t)
          {
              // The real folder stays ours with mode 0700, so a check that follows the link would
              // accept it. Looking at the link itself is what tells the difference.
              const auto real = t.virtualPorts.parent_path() / "real-ports";
              fs::rename (t.virtualPorts, real);
              fs::create_directory_symlink (real, t.virtualPorts);
          },
          false },
        { "a file, not a directory",
          [] (const MachineTree& t) { fs::remove_all (t.virtualPorts); t.file (t.virtualPorts, ""); },
          false },
        { "the pseudo-terminal belongs to another user", [] (const MachineTree& t) { giveToOtherUser (t.root / "dev/pts/7"); }, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Passes over this case alone, so that the others still run for an ordinary user; the skip
        // is reported after the loop.
        if (c.needsRoot && ! root)
            continue;
        MachineTree tree;
        tree.pts (3);
        tree.pts (7);
        tree.devLink ("ttyV0", "/dev/pts/3");
        // The link has to be in place before build runs, since some cases move the folder, remove
        // it or replace it with a file.
        tree.userLink ("VX40_AT_PORT", "/dev/pts/7");
        c.build (tree);

        PortNames expected { { L"ttyV0 (virtual)", L"/dev/ttyV0" } };   // /dev is not the user's to guard
        if (c.listed)
            expected[L"VX40 AT PORT (virtual)"] = (tree.virtualPorts / "VX40_AT_PORT").wstring();

        const auto found = tree.list();
        EXPECT_EQ (found, expected) << "found:\n" << describe (found);

        // The same with the directory named with a trailing slash.
        const auto withSlash = portNames (sp::listPortInfosUnder (tree.root.string(), tree.virtualPorts.string() + "/"));
        // A trailing slash makes even lstat follow a symlink, so the case of the linked folder
        // would be listed here if the slash were left on for the check. The name alone is counted,
        // because the path may be spelled differently with the slash.
        EXPECT_EQ (withSlash.count (L"VX40 AT PORT (virtual)"), c.listed ? 1u : 0u) << "found:\n" << describe (withSlash);
    }

    // The skip returns from the test, so what follows runs as root only. Failures from the loop
    // still count.
    if (! root)
        GTEST_SKIP() << "the other user's files need root, to hand them to uid 65534";

    // Links in /dev are made by root: they count whoever owns the terminal.
    MachineTree tree;
    tree.pts (3);
    // The same hand-over makes a link in the user's folder disappear in the last case above; here
    // the link is in /dev and has to stay.
    giveToOtherUser (tree.root / "dev/pts/3");
    tree.devLink ("ttyV0", "/dev/pts/3");
    // The outer parentheses are for the macro: braces don't keep the preprocessor from splitting
    // its arguments at the commas.
    EXPECT_EQ (tree.list(), (PortNames { { L"ttyV0 (virtual)", L"/dev/ttyV0" } }));
}

TEST (PortDiscoveryLinux, UnreadableOrMissingTreesGiveAnEmptyListWithoutThrowing)
{
    // A path that doesn't exist, a plain file and a character device: three ways in which reading
    // a directory fails.
    const std::pair<std::string, std::string> roots[] =
    {
        { "/nonexistent-vx40-root", "/nonexistent-vx40-ports" },
        { "/etc/hostname", "/etc/hostname" },
        { "/dev/null", "/dev/null" },
    };

    for (const auto& [root, ports] : roots)
    {
        SCOPED_TRACE (root);
        // Starts out with an entry, so that the emptiness checked below must come from the listing
        // and not from a map that was never assigned.
        PortNames found { { L"old", L"entry" } };
        EXPECT_NO_THROW (found = portNames (sp::listPortInfosUnder (root, ports)));
        EXPECT_TRUE (found.empty()) << describe (found);
    }
}

TEST (PortDiscoveryLinux, VirtualPortDirectoryFollowsTheRuntimeDirectory)
{
    // As users run the program: without the tests' switch.
    const ScopedEnvironment unswitched (sp::portsOnlyUnderVariable, std::nullopt);
    const ScopedEnvironment runtimeDir ("XDG_RUNTIME_DIR", std::nullopt);
    // The user id keeps the folders of several users apart in the shared /tmp.
    const auto fallback = "/tmp/vx40-ports-" + std::to_string (::getuid());

    // No value means that the variable is unset, which differs from an empty one. Both lead to the
    // fallback: appending to an empty value would give /vx40-ports, at the root of the file
    // system.
    struct Case { std::optional<std::string> runtimeDir; std::string expected; };
    const Case cases[] =
    {
        { std::string ("/run/user/1000"),  "/run/user/1000/vx40-ports" },
        { std::string ("/run/user/1000/"), "/run/user/1000/vx40-ports" },
        { std::string (""),                fallback },
        { std::nullopt,                    fallback },
    };

    for (const auto& c : cases)
    {
        runtimeDir.set (c.runtimeDir);
        EXPECT_EQ (sp::virtualPortDirectory(), c.expected) << (c.runtimeDir ? *c.runtimeDir : "(unset)");
    }
}

TEST (PortDiscoveryLinux, AListedVirtualPortOpensWithItsListedName)
{
    // A link to a live pseudo-terminal, as the device simulator makes it: the
    // listed name is what the port opens, and the bytes reach the device.
    PseudoTerminal pty;
    MachineTree tree;
    fs::create_symlink (pty.slavePath, tree.virtualPorts / "VX40_AT_PORT");
    // The leading slash has to go, because joining a path with an absolute one discards the left
    // side: root / "/dev/pts/4" is "/dev/pts/4", and the file would be written to the real
    // terminal. Without the slash it becomes <root>/dev/pts/4.
    tree.file (tree.root / pty.slavePath.substr (1), "");   // the fixture's view of the same terminal

    const auto ports = sp::listPortInfosUnder (tree.root.string(), tree.virtualPorts.string());
    ASSERT_EQ (ports.size(), 1u) << describe (portNames (ports));
    EXPECT_EQ (ports[0].displayName, L"VX40 AT PORT (virtual)");

    serial::OpenError error;
    // The opening goes through the real link and reaches the real terminal; the fixture tree
    // mattered for the listing alone.
    const auto port = serial::openSerialPort (ports[0].portName, error);
    ASSERT_NE (port, nullptr) << serial::describeOpenError (error);
    EXPECT_TRUE (port->write ("AT\r\n", 4, std::chrono::seconds (60)));
    // The bytes must arrive unaltered. A terminal that still turned line feeds into CR LF would
    // deliver "AT\r\r" as the first four.
    EXPECT_EQ (pty.receive (4), "AT\r\n");
}

// Uses listPortInfos, which takes no root, so the links must lead to real terminals of this
// machine and not to fixture files.
TEST (PortDiscoveryLinux, TheTestsSwitchListsTheLinksOfItsFolderAndNoPortOfTheMachine)
{
    // Whatever this machine has attached (USB units, links in /dev, links in
    // the user's virtual-port folder), the switch leaves the links of its
    // folder and nothing else; the simulator's default folder follows it.
    PseudoTerminal first, second, stranger;
    TemporaryDirectory scratch;
    const auto folder = scratch / "own-ports";
    // The mode is given at creation, and a umask can only take bits away, so the group and others
    // have no access at any moment.
    ASSERT_EQ (::mkdir (folder.c_str(), 0700), 0);
    fs::create_symlink (first.slavePath, folder / "VX40_AT_PORT");
    fs::create_symlink (second.slavePath, folder / "Bench_unit");
    fs::create_symlink ("/dev/pts/999999", folder / "Gone_AT_PORT");   // its program has stopped

    // The user's own virtual-port folder, with a unit in it: not listed.
    const ScopedEnvironment runtimeDir ("XDG_RUNTIME_DIR", (scratch / "run").string());
    // This folder gets private permissions and a live terminal, so it would be accepted as a
    // virtual-port folder. Its unit is then missing because of the switch and for no other reason.
    fs::create_directories (scratch / "run" / "vx40-ports");
    fs::permissions (scratch / "run" / "vx40-ports", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_symlink (stranger.slavePath, scratch / "run" / "vx40-ports" / "Foreign_AT_PORT");

    const ScopedEnvironment switched (sp::portsOnlyUnderVariable, folder.string());
    EXPECT_EQ (sp::virtualPortDirectory(), folder.string());
    EXPECT_EQ (portNames (sp::listPortInfos()),
               (PortNames { { L"Bench unit (virtual)", (folder / "Bench_unit").wstring() },
                            { L"VX40 AT PORT (virtual)", (folder / "VX40_AT_PORT").wstring() } }));

    // A folder others may write into is refused as the virtual-port folder is;
    // an empty switch, or one naming no folder, lists nothing at all.
    fs::permissions (folder, fs::perms::all, fs::perm_options::replace);
    EXPECT_TRUE (sp::listPortInfos().empty()) << describe (portNames (sp::listPortInfos()));
    fs::permissions (folder, fs::perms::owner_all, fs::perm_options::replace);

    // An empty value is not the same as an unset variable: it still switches the machine's own
    // ports off.
    for (const std::string nothing : { std::string(), (scratch / "not-there").string() })
    {
        // The new value has to count from the next call on, so the listing must not hold on to one
        // it read earlier.
        switched.set (nothing);
        EXPECT_TRUE (sp::listPortInfos().empty()) << "switch \"" << nothing << "\": " << describe (portNames (sp::listPortInfos()));
    }
}

TEST (PortDiscoveryLinux, ATestProgramAndWhatItStartsKeepToPortFoldersOfTheirOwn)
{
    // This program named an empty private folder of its own before main ...
    const char* named = std::getenv (sp::portsOnlyUnderVariable);
    // Ends the test when the variable is missing, since the pointer is made into a path and handed
    // to lstat below.
    ASSERT_NE (named, nullptr) << "the tests' support sets the switch for every program built with it";
    EXPECT_EQ (fs::path (named), ownPortFolder());
    struct stat info {};
    // lstat doesn't follow a symlink, so a link to a private folder would fail the directory
    // check.
    ASSERT_EQ (::lstat (named, &info), 0);
    EXPECT_TRUE (S_ISDIR (info.st_mode));
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    EXPECT_EQ (info.st_uid, ::geteuid());

    // ... which its children inherit, unless a test gives one a runtime folder
    // of its own: then that folder's vx40-ports, the simulator links' place.
    const auto switchOf = [] (const std::map<std::string, std::string>& environment)
    {
        // Runs env as the child, which prints the environment it received as NAME=value lines, and
        // picks the switch's value out of them.
        ChildSetup setup;
        setup.environment = environment;
        // The line feed put in front lets the first variable be found like the rest. Searching for
        // line feed plus name matches at the start of a line only, not inside a longer name that
        // ends the same way.
        const auto lines = "\n" + runChild ("/usr/bin/env", setup).out;
        const std::string prefix = std::string (sp::portsOnlyUnderVariable) + "=";
        const auto at = lines.find ("\n" + prefix);
        // A text of its own, so that a missing variable isn't taken for one set to nothing.
        if (at == std::string::npos)
            return std::string ("(not set)");
        // `at` is the line feed before the name, hence the 1. With "\nA=1\nP=/x\n" and the prefix
        // "P=", at is 4 and start is 4 + 1 + 2 = 7; the next line feed is at 9, so two characters
        // are taken: "/x".
        const auto start = at + 1 + prefix.size();
        return lines.substr (start, lines.find ('\n', start) - start);
    };

    EXPECT_EQ (switchOf ({}), named);
    EXPECT_EQ (switchOf ({ { "XDG_RUNTIME_DIR", "/tmp/a-runtime" } }), "/tmp/a-runtime/vx40-ports");
    // A switch named by the test itself comes before the runtime folder, which in turn comes
    // before the inherited value. The paths are compared as text, and this test creates none of
    // them.
    EXPECT_EQ (switchOf ({ { "XDG_RUNTIME_DIR", "/tmp/a-runtime" }, { sp::portsOnlyUnderVariable, "/tmp/named" } }),
               "/tmp/named");
}

} // namespace vx40::test
