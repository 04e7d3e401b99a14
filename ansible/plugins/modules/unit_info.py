#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: Orvek VX40 Configurator developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: unit_info
short_description: Gather the identities of Orvek VX40 units, and whether they hold a bundle
version_added: 0.8.0
description:
  - Asks each VX40 unit attached to the host who it is (maker, model, firmware, serial number;
    C(vx40ctl identify)) and returns the units as facts (C(vx40_units)).
  - Given a bundle, also reads each unit's files and compares them with the bundle's
    (C(vx40ctl unit check)); nothing is written either way.
  - A unit that cannot be asked fails the task on that host with its cause.
options:
  bundle:
    description:
      - A unit bundle's path on the host; each unit's entry then says whether it holds it, file by file.
    type: path
attributes:
  check_mode:
    support: full
    description: Nothing is ever written; the module runs the same in check mode.
  diff_mode:
    support: none
  facts:
    support: full
  platform:
    platforms: posix
extends_documentation_fragment:
  - orvek.vx40.vx40ctl
seealso:
  - module: orvek.vx40.unit
author:
  - Orvek VX40 Configurator developers
'''

EXAMPLES = r'''
- name: Who is on the site's ports
  orvek.vx40.unit_info:
    ports: "{{ vx40_ports }}"

- name: The serial numbers
  ansible.builtin.debug:
    msg: "{{ vx40_units | map(attribute='identity.serialNumber') | list }}"

- name: Which units do not hold the site's bundle yet
  orvek.vx40.unit_info:
    all: true
    bundle: /srv/vx40/site-a.vx40unit
  register: site

- name: Name them
  ansible.builtin.debug:
    msg: "{{ site.units | rejectattr('holds') | map(attribute='port') | list }}"
'''

RETURN = r'''
units:
  description: Each unit, also set as the fact C(vx40_units).
  returned: always
  type: list
  elements: dict
  contains:
    port:
      description: The port the unit was reached on.
      type: str
    identity:
      description: Who the unit said it is; null for what it did not say.
      type: dict
      sample: {"maker": "Orvek", "model": "VX40", "firmware": "2.1.7", "serialNumber": "A0001234"}
    holds:
      description: Whether the unit holds every file of C(bundle) byte for byte; only with C(bundle).
      type: bool
    files:
      description: With C(bundle), each device file, its fate (C(same), C(differs), C(missing), C(leftAsIs)) and the unit's size and SHA-256.
      type: list
      elements: dict
ansible_facts:
  description: The units as C(vx40_units).
  returned: always
  type: dict
'''

from ansible_collections.orvek.vx40.plugins.module_utils.vx40ctl import (
    EXIT_WRONG_USAGE, check_failed, checked_bundle, failed_units_message, find_vx40ctl, new_module, port_arguments, run_json,
    unit_entry, usage_failure)


def main():
    module = new_module(dict(bundle=dict(type='path')))

    vx40ctl = find_vx40ctl(module)
    ports = port_arguments(module)
    bundle = module.params['bundle']

    if bundle:
        # A check asks each unit who it is as well: one run answers both questions.
        checked_bundle(module, vx40ctl, bundle)
        rc, runs, err = run_json(module, vx40ctl, ['unit', 'check', bundle] + ports)
    else:
        rc, runs, err = run_json(module, vx40ctl, ['identify'] + ports)

    if rc == EXIT_WRONG_USAGE:
        usage_failure(module, err, rc, 'vx40ctl refused to ask the units')

    units = []
    failed = []
    for run in runs:
        entry = unit_entry(run)
        if not bundle:
            entry['identity'] = dict((k, run.get(k)) for k in ('maker', 'model', 'firmware', 'serialNumber'))
            entry.pop('files')
            entry.pop('tries')
        if bundle:
            entry['holds'] = run.get('outcome') == 'succeeded'
        if check_failed(run):
            failed.append(entry)
        units.append(entry)

    result = dict(changed=False, units=units, ansible_facts=dict(vx40_units=units))

    if failed:
        module.fail_json(msg=failed_units_message(failed, 'could not be asked'), **result)

    module.exit_json(**result)


if __name__ == '__main__':
    main()
