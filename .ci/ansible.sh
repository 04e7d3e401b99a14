#!/usr/bin/env bash
# CI: the Ansible collection orvek.vx40 as an integrator runs it. Builds the
# collection with ansible-galaxy, runs the ansible-test sanity tests that run
# offline and ansible-lint on the examples, then a play with ansible-playbook
# over two hosts of four simulated units each (at the line rate): one host
# reached through a real sshd on 127.0.0.2 (started here, with a key made for
# it), one through a local connection. The first run changes every unit, the
# second none; check mode writes nothing (the simulators' command logs show no
# write); diff mode shows the list's change; a failing unit fails only its
# host's task. Prints the play's times against one vx40ctl command for the
# same eight units. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
started=$SECONDS

build="${BUILD:-build}"
vx40ctl="$repo/$build/src/vx40ctl"
simulator="$repo/$build/tools/sim/vx40-sim"
if [ ! -x "$vx40ctl" ] || [ ! -x "$simulator" ]; then
    echo "build $build first (make test): vx40ctl and vx40-sim are needed"
    exit 1
fi

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

scripts/install-deps.sh --test

work=$(mktemp -d /tmp/vx40-ansible.XXXXXX)
sim_pids=()
sshd_pid=""
cleanup() {
    local rc=$?
    for pid in "${sim_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -z "$sshd_pid" ] || $sudo kill "$sshd_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
    exit $rc
}
trap cleanup EXIT

# Nothing of Ansible's goes into the user's home or the machine's own folders.
export HOME="$work/home" ANSIBLE_HOME="$work/ansible" ANSIBLE_LOCAL_TEMP="$work/ansible/tmp"
export ANSIBLE_COLLECTIONS_PATH="$work/collections" XDG_CACHE_HOME="$work/cache" ANSIBLE_NOCOLOR=1
export ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3 ANSIBLE_HOST_KEY_CHECKING=False ANSIBLE_FORKS=4
mkdir -p "$HOME" "$ANSIBLE_HOME" "$ANSIBLE_COLLECTIONS_PATH"

echo "== ansible-galaxy collection build, install"
ansible-galaxy collection build ansible --output-path "$work/dist"
ansible-galaxy collection install -p "$ANSIBLE_COLLECTIONS_PATH" "$work/dist"/orvek-vx40-*.tar.gz
ansible-doc orvek.vx40.unit | head -n 3
ansible-doc orvek.vx40.unit_info | head -n 1

echo "== ansible-test sanity (the tests that need no download)"
# ansible-test 2.14 installs the requirements of the others (pep8, pylint,
# validate-modules, yamllint, import, ansible-doc, runtime-metadata) with pip
# from the internet; these run without.
sanity="$work/sanity/ansible_collections/orvek/vx40"
mkdir -p "$(dirname "$sanity")"
cp -r ansible "$sanity"
offline_tests=(action-plugin-docs changelog compile empty-init future-import-boilerplate ignores line-endings
               metaclass-boilerplate no-assert no-basestring no-dict-iteritems no-dict-iterkeys no-dict-itervalues
               no-get-exception no-illegal-filenames no-main-display no-smart-quotes no-unicode-literals pslint
               replace-urlopen shebang shellcheck symlinks use-argspec-type-path use-compat-six)
tests=()
for t in "${offline_tests[@]}"; do tests+=(--test "$t"); done
(cd "$sanity" && ansible-test sanity --python "$(python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')" "${tests[@]}")
echo "ran: ${offline_tests[*]}"

echo "== ansible-lint --offline on the examples"
(cd ansible/examples && ansible-lint --offline site.yml)

echo "== the bundle: a 2 KB list, a 64 KB gong"
python3 - "$work" <<'PY'
import math, struct, sys, wave
work = sys.argv[1]
with open(work + '/list.txt', 'w') as f:
    n = 0
    while f.tell() < 2048 - 20:
        f.write('+49 30 %06d\n' % (100000 + n)); n += 1
w = wave.open(work + '/tone.wav', 'wb'); w.setnchannels(1); w.setsampwidth(2); w.setframerate(22050)
w.writeframes(b''.join(struct.pack('<h', int(9000 * math.sin(i * 0.07))) for i in range(22050 * 16)))
w.close()
PY
lame --quiet -b 32 "$work/tone.wav" "$work/gong.mp3"
bundle="$work/site.vx40unit"
"$vx40ctl" unit make -o "$bundle" --model VX40 --list "$work/list.txt" --gong "$work/gong.mp3"
ls -l "$work/list.txt" "$work/gong.mp3"

echo "== eight simulated units at 115200 baud (11520 bytes/s)"
start_unit() {   # number [fault]
    local n=$1 fault=${2:-none}
    mkdir -p "$work/unit$n/files"
    "$simulator" --dir "$work/unit$n/files" --link "$work/unit$n/port" --rate 11520 --serial "SIM-$n" \
                 --fault "$fault" --log "$work/unit$n/commands.log" >"$work/unit$n/sim.out" 2>&1 &
    sim_pids[n]=$!
}
for n in 1 2 3 4 5 6 7 8; do start_unit "$n"; done
for n in 1 2 3 4 5 6 7 8; do
    for _ in $(seq 100); do [ -e "$work/unit$n/port" ] && break; sleep 0.05; done
    [ -e "$work/unit$n/port" ] || { echo "unit $n did not start"; cat "$work/unit$n/sim.out"; exit 1; }
done
since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'; }   # seconds since $EPOCHREALTIME was $1
ports_of() { local n; for n in "$@"; do printf -- '- %s\n' "$work/unit$n/port"; done; }
all_ports=()
for n in 1 2 3 4 5 6 7 8; do all_ports+=(--port "$work/unit$n/port"); done
wipe_units() { local n; for n in 1 2 3 4 5 6 7 8; do rm -f "$work/unit$n/files/"*; done; }

echo "== one vx40ctl command for the eight units (the yardstick)"
t0=$EPOCHREALTIME
XDG_STATE_HOME="$work/state/yardstick" "$vx40ctl" unit apply --only-changed "$bundle" "${all_ports[@]}" 2>&1 | tail -n 1
yardstick=$(since "$t0")
wipe_units

echo "== sshd on 127.0.0.2 with a key made for this run"
mkdir -p "$work/ssh"
ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/user_key"
cp "$work/ssh/user_key.pub" "$work/ssh/authorized_keys"
ssh_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.2", 0)); print(s.getsockname()[1])')
cat >"$work/ssh/sshd_config" <<CONF
ListenAddress 127.0.0.2:$ssh_port
HostKey $work/ssh/host_key
AuthorizedKeysFile $work/ssh/authorized_keys
PidFile $work/ssh/sshd.pid
UsePAM no
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
Subsystem sftp /usr/lib/openssh/sftp-server
LogLevel ERROR
CONF
$sudo mkdir -p /run/sshd
$sudo /usr/sbin/sshd -D -e -f "$work/ssh/sshd_config" 2>"$work/ssh/sshd.log" &
sshd_pid=$!
ssh_user=$(id -un)
ssh_options=(-i "$work/ssh/user_key" -p "$ssh_port" -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR)
for _ in $(seq 50); do ssh "${ssh_options[@]}" "$ssh_user@127.0.0.2" true 2>/dev/null && break; sleep 0.1; done
ssh "${ssh_options[@]}" "$ssh_user@127.0.0.2" true || { echo "sshd on 127.0.0.2:$ssh_port does not answer"; cat "$work/ssh/sshd.log"; exit 1; }
echo "sshd answers on 127.0.0.2:$ssh_port"

cat >"$work/inventory.yml" <<INV
sites:
  hosts:
    site-ssh:
      ansible_host: 127.0.0.2
      ansible_port: $ssh_port
      ansible_user: $ssh_user
      ansible_ssh_private_key_file: $work/ssh/user_key
      ansible_ssh_common_args: -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null
      vx40_ports:
$(ports_of 1 2 3 4 | sed 's/^/        /')
    site-local:
      ansible_connection: local
      vx40_ports:
$(ports_of 5 6 7 8 | sed 's/^/        /')
  vars:
    vx40_bundle: $bundle
    vx40ctl_program: $vx40ctl
    vx40_state: $work/state
INV

play() {   # name expectation [ansible-playbook options]
    local name=$1 expectation=$2
    shift 2
    local t0=$EPOCHREALTIME status=0
    VX40_RECORD="$work/$name.json" ANSIBLE_CALLBACK_PLUGINS="$repo/.ci/ansible/callback_plugins" ANSIBLE_CALLBACKS_ENABLED=record \
        ansible-playbook -i "$work/inventory.yml" .ci/ansible/fleet.yml "$@" >"$work/$name.out" 2>&1 || status=$?
    last_seconds=$(since "$t0")
    echo "-- $name: ansible-playbook $* exited $status in $(printf '%.1f' "$last_seconds") s"
    [ "$name" != diff ] || sed -n '/^TASK/,/^PLAY RECAP/p' "$work/$name.out" | head -n 40
    python3 .ci/ansible/check_run.py "$work/$name.json" "$expectation" || { cat "$work/$name.out"; exit 1; }
    last_status=$status
}
writes_in_logs() { cat "$work"/unit*/commands.log | grep -c -e '^AT+FSWRITE' -e '^AT+FSOPEN=.*,1$' || true; }

echo "== first run: every unit changes"
play first first
first=$last_seconds
[ "$last_status" -eq 0 ] || { echo "the first run failed"; exit 1; }

echo "== second run: no unit changes"
play second second
second=$last_seconds
[ "$last_status" -eq 0 ] || { echo "the second run failed"; exit 1; }

echo "== check mode: a unit of each host differs; nothing is written"
printf '+49 30 000000 changed\n' >>"$work/unit1/files/phone_numbers.txt"
printf '+49 30 000000 changed\n' >>"$work/unit6/files/phone_numbers.txt"
cp "$work/unit1/files/phone_numbers.txt" "$work/unit1-before.txt"
writes_before=$(writes_in_logs)
play check check --check
[ "$last_status" -eq 0 ] || { echo "check mode failed"; exit 1; }
writes_after=$(writes_in_logs)
[ "$writes_before" -eq "$writes_after" ] || { echo "check mode wrote: $writes_before -> $writes_after write commands"; exit 1; }
cmp -s "$work/unit1-before.txt" "$work/unit1/files/phone_numbers.txt" || { echo "check mode changed unit 1's list"; exit 1; }
echo "the simulators' command logs: $writes_after write commands before and after"

echo "== diff mode: the list's change"
play diff diff --diff
[ "$last_status" -eq 0 ] || { echo "diff mode failed"; exit 1; }
cmp -s "$work/list.txt" "$work/unit1/files/phone_numbers.txt" || { echo "unit 1 was not put right in diff mode"; exit 1; }

echo "== a failing unit fails only its host's task"
kill "${sim_pids[8]}"; wait "${sim_pids[8]}" 2>/dev/null || true
printf '+49 30 000000 changed\n' >>"$work/unit8/files/phone_numbers.txt"
printf '+49 30 000000 changed\n' >>"$work/unit5/files/phone_numbers.txt"
start_unit 8 writeError
for _ in $(seq 100); do "$vx40ctl" identify --port "$work/unit8/port" >/dev/null 2>&1 && break; sleep 0.05; done
play failing failing
[ "$last_status" -ne 0 ] || { echo "the play with a failing unit succeeded"; exit 1; }
cmp -s "$work/list.txt" "$work/unit5/files/phone_numbers.txt" || { echo "unit 5 beside the failing unit was not done"; exit 1; }

echo "== unit_info: the units' identities as facts, and whether each holds the bundle"
info=$(ansible localhost -c local -m orvek.vx40.unit_info -a "bundle=$bundle ports=$work/unit1/port,$work/unit2/port vx40ctl=$vx40ctl" 2>&1) \
    || { echo "$info"; exit 1; }
python3 - "$info" <<'PY' || exit 1
import json, sys
result = json.loads(sys.argv[1].split('=>', 1)[1])
units = result['ansible_facts']['vx40_units']
shown = ['%s %s holds=%s' % (u['port'].rsplit('/', 2)[-2], u['identity']['serialNumber'], u['holds']) for u in units]
print('; '.join(shown))
assert [u['identity']['serialNumber'] for u in units] == ['SIM-1', 'SIM-2'], shown
assert all(u['holds'] for u in units) and result['changed'] is False, shown
PY

echo "== bad input fails the task with a clear message and changes nothing"
bad() {   # what the message holds, module arguments
    local expected=$1 out status=0
    shift
    out=$(ansible localhost -c local -m orvek.vx40.unit -a "$*" 2>&1) || status=$?
    if [ "$status" -eq 0 ] || ! grep -qF -- "$expected" <<<"$out"; then
        echo "orvek.vx40.unit $*: exit $status, expected a failure saying \"$expected\":"
        echo "$out"
        exit 1
    fi
    echo "refused as it should: $expected"
}
writes_before=$(writes_in_logs)
bad "does not exist" "bundle=$work/none.vx40unit ports=$work/unit1/port vx40ctl=$vx40ctl"
bad "$work/unit9/port" "bundle=$bundle ports=$work/unit9/port vx40ctl=$vx40ctl"
bad "Unsupported parameters" "bundle=$bundle ports=$work/unit1/port colour=red vx40ctl=$vx40ctl"
bad "mutually exclusive" "bundle=$bundle ports=$work/unit1/port all=true vx40ctl=$vx40ctl"
bad "is not an executable file" "bundle=$bundle ports=$work/unit1/port vx40ctl=$work/no-vx40ctl"
if command -v vx40ctl >/dev/null; then
    echo "(a vx40ctl is on PATH here: the case of none is left out)"
else
    bad "Failed to find required executable" "bundle=$bundle ports=$work/unit1/port"
fi
[ "$(writes_in_logs)" -eq "$writes_before" ] || { echo "a refused task wrote to a unit"; exit 1; }

echo "== figures (two hosts x four units at 115200 baud, 2 KB list, 64 KB gong)"
awk -v y="$yardstick" -v f="$first" -v s="$second" 'BEGIN {
    printf "one vx40ctl unit apply for the eight units: %6.1f s\n", y
    printf "first run of the play (every unit written):  %6.1f s = %.2f x vx40ctl (goal <= 1.25: %s)\n", f, f / y, f / y <= 1.25 ? "within" : "ABOVE"
    printf "second run (every unit holds the bundle):     %6.1f s = %.2f x the first (goal <= 0.6: %s)\n", s, s / f, s / f <= 0.6 ? "within" : "ABOVE"
}'

echo "== Ansible collection test passed in $((SECONDS - started)) s"
