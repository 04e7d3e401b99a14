# -*- coding: utf-8 -*-
# Copyright: Orvek VX40 Configurator developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

"""What both modules of orvek.vx40 share: finding vx40ctl, running it with
--json and reading its JSON Lines, and naming the units to run on. Every job
is vx40ctl's own; nothing here talks to a unit."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os

from ansible.module_utils.basic import AnsibleModule

# vx40ctl's exit statuses.
EXIT_SUCCEEDED = 0
EXIT_FAILED = 1
EXIT_WRONG_USAGE = 2

# The options both modules take.
COMMON_ARGUMENTS = dict(
    ports=dict(type='list', elements='str'),
    all=dict(type='bool', default=False),
    vx40ctl=dict(type='path'),
)


def new_module(argument_spec):
    """The module with the options both take besides its own: the units by
    ports or all (one of them, never both), check mode supported. A ports list
    given empty would name no unit: the task fails saying so."""
    spec = dict(argument_spec)
    spec.update(COMMON_ARGUMENTS)
    module = AnsibleModule(
        argument_spec=spec,
        required_one_of=[('ports', 'all')],
        mutually_exclusive=[('ports', 'all')],
        supports_check_mode=True,
    )
    if module.params['ports'] is not None and not module.params['ports']:
        module.fail_json(msg='ports is empty: name at least one port, or set all: true')
    return module


def check_failed(run):
    """A check failed when it could not compare; a unit that differs is no failure."""
    return run.get('outcome') != 'succeeded' and not (run.get('outcome') == 'verifyFailed' and run.get('cause') == 'otherBytes')


def find_vx40ctl(module):
    """The vx40ctl to run: the one the vx40ctl option names, else the one on PATH."""
    named = module.params.get('vx40ctl')
    if named:
        if not (os.path.isfile(named) and os.access(named, os.X_OK)):
            module.fail_json(msg='vx40ctl %s is not an executable file' % named)
        return named
    return module.get_bin_path('vx40ctl', required=True)


def port_arguments(module):
    """--port for each port named, or --all."""
    ports = module.params.get('ports') or []
    if module.params.get('all'):
        return ['--all']
    arguments = []
    for port in ports:
        arguments += ['--port', port]
    return arguments


def run_json(module, vx40ctl, arguments):
    """Runs vx40ctl with --json; (exit status, the JSON objects it printed, standard error)."""
    command = [vx40ctl] + arguments + ['--json']
    rc, out, err = module.run_command(command, environ_update={'LC_ALL': 'C.UTF-8'})
    objects = []
    for line in out.splitlines():
        line = line.strip()
        if not line:
            continue
        try:
            objects.append(json.loads(line))
        except ValueError:
            module.fail_json(msg='vx40ctl printed a line that is not JSON: %s' % line, rc=rc, stderr=err)
    return rc, objects, err


def usage_failure(module, err, rc, what):
    """Fails the task on a run vx40ctl refused before any unit was asked (a
    port it does not know, no single port to take): with vx40ctl's own words."""
    lines = [line for line in err.splitlines() if line.strip() and not line.startswith('Try ')]
    said = lines[0] if lines else 'vx40ctl exited with %d' % rc
    if said.startswith('vx40ctl: '):
        said = said[len('vx40ctl: '):]
    module.fail_json(msg='%s: %s' % (what, said), rc=rc, stderr=err, changed=False)


def unit_entry(run):
    """One unit of a run, as the modules return it under `units`."""
    return dict(
        port=run.get('port'),
        display_name=run.get('displayName'),
        identity=run.get('unit') or dict(maker=None, model=None, firmware=None, serialNumber=None),
        outcome=run.get('outcome'),
        cause=run.get('cause'),
        status=run.get('status'),
        tries=run.get('tries', 1),
        files=[dict((k, v) for k, v in f.items() if k != 'unitText') for f in run.get('files', [])],
    )


def checked_bundle(module, vx40ctl, bundle):
    """The bundle as vx40ctl unit show --json gives it (its manifest and files),
    or the task fails with why the bundle is refused. Nothing is sent to a unit."""
    if not os.path.isfile(bundle):
        module.fail_json(msg='the bundle %s does not exist (or is not a file)' % bundle, changed=False)
    rc, objects, err = run_json(module, vx40ctl, ['unit', 'show', bundle])
    if rc == EXIT_WRONG_USAGE:
        usage_failure(module, err, rc, 'vx40ctl refused the bundle')
    if rc != EXIT_SUCCEEDED or len(objects) != 1:
        said = objects[0].get('status') if objects else err.strip()
        module.fail_json(msg='the bundle %s is refused: %s' % (bundle, said), rc=rc, stderr=err, changed=False)
    return objects[0]


def failed_units_message(failed, words):
    """'2 units failed: ttyUSB1: ERROR: ... [cut]; ...' of the units' entries."""
    said = '; '.join('%s: %s [%s]' % (u['port'], u['status'], u['cause']) for u in failed)
    return '%d unit%s %s: %s' % (len(failed), '' if len(failed) == 1 else 's', words, said)
