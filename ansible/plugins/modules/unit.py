#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: Orvek VX40 Configurator developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: unit
short_description: Put a unit bundle on Orvek VX40 units
version_added: 0.8.0
description:
  - Puts the files of a unit bundle (C(.vx40unit), made with C(vx40ctl unit save) or C(vx40ctl unit make))
    on the VX40 units attached to the host, by serial port or by network port (RFC 2217, raw TCP).
  - Only what differs is written (C(vx40ctl unit apply --only-changed)); a second run on units that
    hold the bundle reports C(changed=false).
  - In check mode the units are only read (C(vx40ctl unit check)) and nothing is written.
  - In diff mode the phone list's lines and each gong's size and SHA-256 are shown before and after.
  - A unit that fails fails the task on that host with its cause; the other units are still done.
  - The module runs C(vx40ctl) with C(--json) on the host; every job is vx40ctl's own.
options:
  bundle:
    description:
      - The unit bundle's path on the host.
    type: path
    required: true
  verify:
    description:
      - Read each file back after writing it and compare (about twice the time of writing alone).
    type: bool
    default: true
  retries:
    description:
      - Try a unit that failed again, up to this many times, from the file that failed, when the cause
        may pass (the line cut, the port gone, not found or busy, no connection, no answer). The pauses
        before the tries are 2 s, 5 s, 10 s, then 15 s each.
    type: int
    default: 0
  any_model:
    description:
      - Apply also to a unit whose model is not the one the bundle is for, or that does not say its model.
    type: bool
    default: false
attributes:
  check_mode:
    support: full
    description: The units are read and compared with the bundle; nothing is written.
  diff_mode:
    support: full
    description: The phone list as lines, each gong as its size and SHA-256, before and after.
  platform:
    platforms: posix
    description: The host the units hang on, with the Orvek VX40 Configurator's vx40ctl installed.
notes:
  - Reading a file to compare it takes about as long as writing it at 115200 baud, so a second run
    on units that hold the bundle takes about half the time of the first.
  - Each unit's job is recorded in the host's job log (C(vx40ctl history), C(vx40ctl report)).
extends_documentation_fragment:
  - orvek.vx40.vx40ctl
seealso:
  - module: orvek.vx40.unit_info
author:
  - Orvek VX40 Configurator developers
'''

EXAMPLES = r'''
# A site's units from inventory variables, e.g. in host_vars/site-a-gw.yml:
#   vx40_bundle: /srv/vx40/site-a.vx40unit
#   vx40_ports:
#     - /dev/serial/by-id/usb-Orvek_VX40_0117-if02-port0
#     - rfc2217://10.1.2.30:4001
- name: Put the site's bundle on its units
  orvek.vx40.unit:
    bundle: "{{ vx40_bundle }}"
    ports: "{{ vx40_ports }}"
    retries: 3

- name: Every AT PORT of the host, without reading the files back
  orvek.vx40.unit:
    bundle: /srv/vx40/site-a.vx40unit
    all: true
    verify: false

# Every site, a few at a time; a batch in which more than a fifth of the
# sites fail stops the play before the next batch.
- name: Fit out every site
  hosts: vx40_sites
  serial: 5
  max_fail_percentage: 20
  tasks:
    - name: Copy the bundle to the site's gateway
      ansible.builtin.copy:
        src: "bundles/{{ vx40_bundle_name }}"
        dest: "/srv/vx40/{{ vx40_bundle_name }}"
        mode: "0644"

    - name: Put it on the site's units
      orvek.vx40.unit:
        bundle: "/srv/vx40/{{ vx40_bundle_name }}"
        ports: "{{ vx40_ports }}"
        retries: 3
      register: fitted

    - name: Say which units got something
      ansible.builtin.debug:
        msg: "{{ fitted.units | selectattr('changed') | map(attribute='identity.serialNumber') | list }}"
'''

RETURN = r'''
changed:
  description: Whether any file on any unit was written (in check mode - would be).
  returned: always
  type: bool
units:
  description: Each unit, in the order of the ports.
  returned: always
  type: list
  elements: dict
  contains:
    port:
      description: The port the unit was reached on.
      type: str
      sample: /dev/ttyUSB0
    identity:
      description: Who the unit said it is; null for what it did not say.
      type: dict
      sample: {"maker": "Orvek", "model": "VX40", "firmware": "2.1.7", "serialNumber": "A0001234"}
    changed:
      description: Whether a file of this unit was written (in check mode - would be).
      type: bool
    outcome:
      description: The job's outcome (C(succeeded), C(portFailed), C(transferFailed), ...).
      type: str
    cause:
      description: Why it ended so, by vx40ctl's stable names (C(busy), C(cut), ...); null for a success.
      type: str
    status:
      description: The job's status as vx40ctl says it.
      type: str
      sample: "Unit applied: phone_numbers.txt written and checked; gong.mp3 unchanged; gongR.mp3 left as it is"
    tries:
      description: How many tries the unit took (see C(retries)).
      type: int
    files:
      description:
        - Each device file and its fate - C(checked), C(written), C(unchanged), C(leftAsIs), C(notReached),
          C(incomplete), C(differs); in check mode C(same), C(differs), C(missing).
        - With the size and SHA-256 of what the unit holds, where known.
      type: list
      elements: dict
      sample: [{"deviceFile": "gong.mp3", "fate": "unchanged", "size": 65536, "sha256": "c970..."}]
bundle:
  description: The bundle as vx40ctl unit show gives it (its manifest and files).
  returned: always
  type: dict
'''

import zipfile

from ansible_collections.orvek.vx40.plugins.module_utils.vx40ctl import (
    EXIT_WRONG_USAGE, check_failed, checked_bundle, failed_units_message, find_vx40ctl, new_module, port_arguments, run_json,
    unit_entry, usage_failure)

LIST_FILE = 'phone_numbers.txt'

# Fates after an apply that mean a unit's file was written, whole or not.
WRITTEN_FATES = ('checked', 'written', 'incomplete', 'differs')

# Fates of a check that mean a file would be written.
WOULD_WRITE_FATES = ('differs', 'missing')


def bundle_list_text(bundle_path, shown):
    """The bundle's phone list, for the diff's after side (the bundle passed vx40ctl's checks)."""
    if not any(f.get('deviceName') == LIST_FILE for f in shown.get('files', [])):
        return None
    with zipfile.ZipFile(bundle_path) as archive:
        return archive.read(LIST_FILE).decode('utf-8', 'replace')


def file_lines(size, sha256):
    if size is None:
        return '(no such file on the unit)\n'
    return 'size: %d\nsha256: %s\n' % (size, sha256)


def diffs_of(checked_runs, bundle_path, shown):
    """Each differing file of each unit, as Ansible shows a diff."""
    bundle_files = dict((f['deviceName'], f) for f in shown.get('files', []))
    list_after = None
    diffs = []
    for run in checked_runs:
        where = run.get('port')
        for f in run.get('files', []):
            if f.get('fate') not in WOULD_WRITE_FATES:
                continue
            name = f['deviceFile']
            meant = bundle_files.get(name, {})
            header_before = '%s:%s' % (where, name)
            header_after = 'bundle:%s' % name
            if name == LIST_FILE:
                if list_after is None:
                    list_after = bundle_list_text(bundle_path, shown) or ''
                before = f.get('unitText') if f.get('fate') == 'differs' else ''
                diffs.append(dict(before_header=header_before, after_header=header_after,
                                  before=before or '', after=list_after))
            else:
                diffs.append(dict(before_header=header_before, after_header=header_after,
                                  before=file_lines(f.get('size'), f.get('sha256')),
                                  after=file_lines(meant.get('size'), meant.get('sha256'))))
    return diffs


def main():
    module = new_module(dict(
        bundle=dict(type='path', required=True),
        verify=dict(type='bool', default=True),
        retries=dict(type='int', default=0),
        any_model=dict(type='bool', default=False),
    ))

    retries = module.params['retries']
    if retries < 0 or retries > 100:
        module.fail_json(msg='retries must be 0 to 100, not %d' % retries)

    vx40ctl = find_vx40ctl(module)
    bundle = module.params['bundle']
    shown = checked_bundle(module, vx40ctl, bundle)
    ports = port_arguments(module)
    extra = ['--any-model'] if module.params['any_model'] else []

    result = dict(changed=False, units=[], bundle=shown)

    # What the units hold: for check mode (all it does) and for the diff's before side.
    checked_runs = None
    if module.check_mode or module._diff:
        rc, checked_runs, err = run_json(module, vx40ctl, ['unit', 'check'] + (['--diff'] if module._diff else []) + [bundle] + ports)
        if rc == EXIT_WRONG_USAGE:
            usage_failure(module, err, rc, 'vx40ctl refused to check the units')
        if module._diff:
            result['diff'] = diffs_of([r for r in checked_runs if not check_failed(r)], bundle, shown)

    if module.check_mode:
        failed = []
        for run in checked_runs:
            entry = unit_entry(run)
            entry['changed'] = not check_failed(run) and any(f.get('fate') in WOULD_WRITE_FATES for f in run.get('files', []))
            result['units'].append(entry)
            result['changed'] = result['changed'] or entry['changed']
            if check_failed(run):
                failed.append(entry)
        if failed:
            module.fail_json(msg=failed_units_message(failed, 'failed'), **result)
        module.exit_json(**result)

    # Only what differs is written; with the check done already, only the units that differ are opened again.
    targets = ports
    if checked_runs is not None:
        differing = [r for r in checked_runs if check_failed(r) or any(f.get('fate') in WOULD_WRITE_FATES for f in r.get('files', []))]
        targets = []
        for run in differing:
            targets += ['--port', run['port']]
        for run in checked_runs:
            if run not in differing:
                entry = unit_entry(run)
                entry['changed'] = False
                result['units'].append(entry)

    if targets:
        arguments = ['unit', 'apply', '--only-changed', bundle] + targets + extra
        if not module.params['verify']:
            arguments.append('--no-verify')
        if retries:
            arguments += ['--retry', str(retries)]

        rc, runs, err = run_json(module, vx40ctl, arguments)
        if rc == EXIT_WRONG_USAGE:
            usage_failure(module, err, rc, 'vx40ctl refused to apply the bundle')
        if not runs:
            module.fail_json(msg='vx40ctl unit apply said nothing about the units: %s' % err.strip(), rc=rc, stderr=err, **result)

        for run in runs:
            entry = unit_entry(run)
            entry['changed'] = any(f.get('fate') in WRITTEN_FATES for f in run.get('files', []))
            result['units'].append(entry)
            result['changed'] = result['changed'] or entry['changed']

    # The order of the ports, whichever run a unit's entry came from.
    order = [p for p in (module.params['ports'] or [])]
    result['units'].sort(key=lambda u: order.index(u['port']) if u['port'] in order else len(order))

    # A unit kept from the check held the bundle; every other one went through the apply.
    failed = [u for u in result['units'] if u['outcome'] != 'succeeded']
    if failed:
        module.fail_json(msg=failed_units_message(failed, 'failed'), **result)

    module.exit_json(**result)


if __name__ == '__main__':
    main()
