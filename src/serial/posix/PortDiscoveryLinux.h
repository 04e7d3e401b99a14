#pragma once

// Finding the serial ports of a Linux machine.
//
// Real ports come from sysfs (/sys/class/tty): no udev daemon is needed.
// Each is shown like a Windows friendly name, "<USB product> <USB interface>
// (<kernel name>)" for USB adapters and "Serial Port (<kernel name>)" for the
// others, and opened as /dev/<kernel name>.
//
// Ports without hardware (the VX40 device simulator, a socat null-modem pair)
// run on pseudo-terminals, which nothing lists. They become pickable through a
// symlink to the pseudo-terminal: one directly in /dev (what
// `socat pty,link=/dev/ttyV0 ...` makes), or one in virtualPortDirectory(),
// where the simulator puts its link without needing root. Such a link is shown
// as its file name with '_' as a blank, then " (virtual)", so the link
// "VX40_AT_PORT" appears as "VX40 AT PORT (virtual)", and is opened through
// the link's own path.

#include "serial/PortInfo.h"
#include "serial/SerialPlatform.h"
#include "serial/PortMap.h"

#include <string>

namespace serialplatform
{

/** The ports found under `rootDir` ("/" on a real system; tests pass a fixture
    tree): the real ports of <rootDir>/sys/class/tty, then the virtual ports
    linked from <rootDir>/dev and from `virtualPortDir` (a directory of its own,
    not under rootDir; empty for none), in display-name order. Ports that would
    show the same name each get their serial number or path appended (see
    orderAndTellApart). Never throws: whatever cannot be read is skipped.

    USB ports carry their vendor and product ID, serial number and interface
    from sysfs, and the udev link in <rootDir>/dev/serial/by-id that points at
    them as their stable path.

    A link counts as a virtual port when its target (taken relative to the
    link's directory when it is relative) is /dev/pts/<number>, and that
    pseudo-terminal exists under `rootDir`: a link left behind by a simulator
    that has stopped is not listed.

    `virtualPortDir` is looked in only when it is private to this user: a real
    directory (not a symlink) owned by the effective user, writable by nobody
    else (the simulator makes it with mode 0700). Otherwise nothing is listed
    from it. A link in it counts only when its pseudo-terminal belongs to the
    effective user too. Links in /dev are taken whoever owns the terminal, as
    only root can put them there. */
PortList listPortInfosUnder (const std::string& rootDir, const std::string& virtualPortDir);

/** The same as display name -> port name. */
PortMap listPortsUnder (const std::string& rootDir, const std::string& virtualPortDir);

// virtualPortDirectory() (serial/SerialPlatform.h) is, on Linux,
// "$XDG_RUNTIME_DIR/vx40-ports" when XDG_RUNTIME_DIR is set and not empty, else
// "/tmp/vx40-ports-<uid>". Not created here; see listPortsUnder for what it
// must be like to count.

} // namespace serialplatform
