# -*- coding: utf-8 -*-
# Copyright: Orvek VX40 Configurator developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

"""Writes each task's result per host, and the recap, as one JSON document
into the file VX40_RECORD names, beside the usual output: the CI step reads
what the play did from it (Ansible 2.14's core has no json callback)."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os

from ansible.plugins.callback import CallbackBase

DOCUMENTATION = r'''
name: record
type: aggregate
short_description: each task's result per host into a JSON file, for the CI
description:
  - Writes the results and the recap into the file the environment variable VX40_RECORD names.
requirements:
  - the environment variable VX40_RECORD
'''


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = 'aggregate'
    CALLBACK_NAME = 'record'
    CALLBACK_NEEDS_ENABLED = True

    def __init__(self):
        super(CallbackModule, self).__init__()
        self.tasks = []

    def v2_playbook_on_task_start(self, task, is_conditional):
        self.tasks.append(dict(task=dict(name=task.get_name()), hosts={}))

    def _record(self, result, failed):
        entry = dict(result._result)
        entry['failed'] = failed
        self.tasks[-1]['hosts'][result._host.get_name()] = entry

    def v2_runner_on_ok(self, result):
        self._record(result, False)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, True)

    def v2_runner_on_unreachable(self, result):
        self._record(result, True)

    def v2_playbook_on_stats(self, stats):
        hosts = sorted(stats.processed.keys())
        summary = dict((h, stats.summarize(h)) for h in hosts)
        with open(os.environ['VX40_RECORD'], 'w') as f:
            json.dump(dict(plays=[dict(tasks=self.tasks)], stats=summary), f)
