# -*- coding: utf-8 -*-
# Copyright: Orvek VX40 Configurator developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function
__metaclass__ = type


class ModuleDocFragment(object):
    # The options every module of orvek.vx40 takes: which units, and which vx40ctl.
    DOCUMENTATION = r'''
options:
  ports:
    description:
      - The units' ports, as C(vx40ctl --port) takes them - a display name, a device path such as
        C(/dev/serial/by-id/...), or a network port's URL (C(rfc2217://host:port), C(socket://host:port)).
      - One of C(ports) and C(all) is required.
    type: list
    elements: str
  all:
    description:
      - Every port of the host whose name holds "AT PORT".
    type: bool
    default: false
  vx40ctl:
    description:
      - The vx40ctl program to run. Without it, C(vx40ctl) is looked for on the host's C(PATH).
    type: path
requirements:
  - vx40ctl (the Orvek VX40 Configurator's command line, 0.8.0 or later) on the host
'''
