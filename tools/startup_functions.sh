#!/usr/bin/env bash
# Writes tools/startup_functions.txt: the functions of kestran's own binary
# (its code and the C++ library linked into it) that run from its start to
# the first menu drawn on the demo workspace, by their linker names. The
# link places them side by side (CMakeLists.txt), so that the menu touches
# few pages of code. Run it on a Release build after changing what the
# start-up does:
#   tools/startup_functions.sh build/bench/kestran
# Needs valgrind and tmux.
set -euo pipefail

binary=$(realpath "${1:?usage: tools/startup_functions.sh PATH/TO/kestran}")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
socket="startup-functions-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

cp -r "$root/demo" "$work/demo"
tmux -L "$socket" new-session -d -s run -x 80 -y 25 -c "$work/demo" \
    "env TERM=xterm-256color LC_ALL=C.UTF-8 valgrind --tool=callgrind --demangle=no \
     --callgrind-out-file=$work/out '$binary' 2>$work/valgrind.log"
for _ in $(seq 1 300); do
    if tmux -L "$socket" capture-pane -p -t run | grep -q "PRESS ENTER"; then break; fi
    sleep 0.1
done
tmux -L "$socket" capture-pane -p -t run | grep -q "PRESS ENTER" || { echo "the menu never showed" >&2; exit 1; }
pid=$(tmux -L "$socket" list-panes -t run -F '#{pane_pid}')
# The pane's shell runs valgrind; callgrind_control takes the program's pid.
target=$(pgrep -P "$pid" | head -n 1)
callgrind_control -d "$target" >/dev/null 2>&1
sleep 1

python3 - "$work" "$binary" "$root/tools/startup_functions.txt" <<'EOF'
import collections, glob, re, subprocess, sys
work, binary, out = sys.argv[1:]
dump = sorted(glob.glob(work + "/out.*"))[-1]
# Every linker name of each function in the binary's code, by address: a
# constructor or destructor has two names and its section only one of them.
names_at = collections.defaultdict(set)
address_of = {}
for line in subprocess.run(["nm", binary], capture_output=True, text=True, check=True).stdout.splitlines():
    parts = line.split()
    if len(parts) == 3 and parts[1] in "tTwW":
        names_at[parts[0]].add(parts[2])
        address_of[parts[2]] = parts[0]
# The functions that ran, whatever object valgrind puts them in (code in a
# section of its own may show as "???").
functions, ran = {}, set()
for line in open(dump, errors="replace"):
    m = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
    if m:
        kind, number, name = m.groups()
        if name:
            functions[number] = name
        if kind == "fn" and functions[number] in address_of:
            ran |= names_at[address_of[functions[number]]]
with open(out, "w") as f:
    f.write("# The functions kestran runs from its start to its first menu, by their\n"
            "# linker names; made by tools/startup_functions.sh (see there).\n")
    for name in sorted(n for n in ran if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_.$]*", n)):
        f.write(name + "\n")
print(len(ran), "names")
EOF
