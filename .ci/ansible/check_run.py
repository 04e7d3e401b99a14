#!/usr/bin/env python3
"""Reads what the play's record callback (callback_plugins/record.py) wrote and
checks it against what the run should have done; prints one line per host
and exits 1 on anything else.

  check_run.py OUTPUT.json EXPECTATION
    first      every host changed, every unit changed, its files checked
    second     no host changed, every unit's files unchanged (or left as they are)
    check      every host changed (would change), nothing failed
    diff       the host site-ssh shows the list's change of its first unit
    failing    site-local failed naming its last unit's cause; site-ssh did not fail
"""
import json
import sys

output, expectation = sys.argv[1], sys.argv[2]
with open(output) as f:
    run = json.load(f)
task = run['plays'][0]['tasks'][0]
results = task['hosts']
problems = []


def expect(condition, what):
    if not condition:
        problems.append(what)


for host, result in sorted(results.items()):
    units = result.get('units', [])
    fates = ['%s=%s' % (f['deviceFile'], f['fate']) for u in units for f in u['files']]
    print('%-11s changed=%-5s failed=%-5s units=%d  %s' % (host, result.get('changed'), result.get('failed', False), len(units),
                                                         result.get('msg', '')))
    if expectation != 'failing':
        expect(not result.get('failed'), '%s failed: %s' % (host, result.get('msg')))
        expect(len(units) == 4, '%s: %d units, not 4' % (host, len(units)))
    if expectation == 'first':
        expect(result.get('changed') is True, '%s did not change' % host)
        expect(all(u['changed'] for u in units), '%s: a unit did not change' % host)
        expect(all(f['fate'] in ('checked', 'leftAsIs') for u in units for f in u['files']), '%s: %s' % (host, fates))
    elif expectation == 'second':
        expect(result.get('changed') is False, '%s changed on the second run' % host)
        expect(all(f['fate'] in ('unchanged', 'leftAsIs') for u in units for f in u['files']), '%s: %s' % (host, fates))
    elif expectation == 'check':
        expect(result.get('changed') is True, '%s: check mode says nothing would change' % host)
    elif expectation == 'diff':
        if host == 'site-ssh':
            lists = [d for d in result.get('diff', []) if d.get('before_header', '').endswith(':phone_numbers.txt')]
            expect(len(lists) == 1, 'site-ssh: %d list diffs, not 1' % len(lists))
            if lists:
                print('  diff %s -> %s' % (lists[0]['before_header'], lists[0]['after_header']))
                expect('+49 30 000000 changed\n' in lists[0]['before'], 'the diff lacks the unit\'s line')
                expect('+49 30 000000 changed' not in lists[0]['after'], 'the diff\'s after side has the unit\'s line')
            expect(result.get('changed') is True, 'site-ssh did not change in diff mode')
    elif expectation == 'failing':
        if host == 'site-local':
            expect(result.get('failed') is True, 'site-local did not fail')
            failed = [u for u in units if u['outcome'] != 'succeeded']
            expect(len(failed) == 1 and failed[0]['cause'], 'site-local: failed units %s' % failed)
            expect(all(u['outcome'] == 'succeeded' for u in units if u not in failed), 'site-local: the other units were not done')
            expect(failed and failed[0]['cause'] in result.get('msg', ''), 'the message does not name the cause')
        else:
            expect(not result.get('failed'), '%s failed: %s' % (host, result.get('msg')))

stats = run['stats']
print('recap: ' + ', '.join('%s changed=%d failures=%d' % (h, s['changed'], s['failures']) for h, s in sorted(stats.items())))
expect(sorted(results) == ['site-local', 'site-ssh'], 'hosts: %s' % sorted(results))

for p in problems:
    print('PROBLEM: ' + p)
sys.exit(1 if problems else 0)
