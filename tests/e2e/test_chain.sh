#!/usr/bin/env bash
# Chaining to the other programs of the suite: the program found on PATH (by
# its exact name or in lower case without .EXE) runs in the same folder,
# after the terminal has been handed back; options 4 to 6 ask for the sample
# data disk first.
source "$(dirname "$0")/lib.sh"
e2e_begin chain
cp "$E2E_ROOT"/demo/* "$E2E_WORK/"
# The program's own folder is searched first: a copy of it in a folder of its
# own keeps stray programs next to the build out of the test.
mkdir "$E2E_WORK/bin" "$E2E_WORK/path"
cp "$KESTRAN_BIN" "$E2E_WORK/bin/kestran"
KESTRAN_BIN="$E2E_WORK/bin/kestran"
export PATH="$E2E_WORK/path:/usr/bin:/bin"

# stand_in FILE MARK: a program that notes where it ran and the terminal
# modes it found, then prints MARK.
stand_in() {
    cat >"$E2E_WORK/path/$1" <<STAND_IN
#!/bin/sh
{ pwd; stty -a | tr ' ' '\n' | grep -E '^-?(icanon|echo|isig)\$' | tr '\n' ' '; } >"$E2E_WORK/ran-$2"
echo "$2 STAND-IN RAN"
STAND_IN
    chmod +x "$E2E_WORK/path/$1"
}

# option:file on PATH:mark:whether the sample disk is asked for
cases=(
    "9:ZORB.EXE:ZORB:no"
    "4:sorva:SORVA:yes"
    "5:MELDAX.EXE:MELDAX:yes"
    "6:tanvori2:TANVORI2:yes"
)
for case in "${cases[@]}"; do
    IFS=: read -r option file mark asks <<<"$case"
    stand_in "$file" "$mark"
    e2e_start "$E2E_WORK"
    e2e_wait_text "GEOGRAPHIC DATA MENU"
    e2e_pick_option "$option"
    if [ "$asks" = yes ]; then
        e2e_wait_text "PUT THE SAMPLE DATA DISK"
        e2e_expect_row 0 "PUT THE SAMPLE DATA DISK IN DEF. DRIVE & PUSH RETURN WHEN READY"
        [ -e "$E2E_WORK/ran-$mark" ] && e2e_fail "$mark ran before the disk prompt was answered"
        # Whatever is typed is ignored.
        e2e_keys -l "B:"
        e2e_keys Enter
    fi
    e2e_expect_restored 0
    e2e_screen | grep -qxF "$mark STAND-IN RAN" || e2e_fail "$mark did not print on the normal screen"
    [ -f "$E2E_WORK/ran-$mark" ] || e2e_fail "$mark did not run"
    [ "$(cat "$E2E_WORK/ran-$mark")" = "$E2E_WORK"$'\n'"isig icanon echo " ] \
        || e2e_fail "$mark ran in the wrong folder or an unrestored terminal: $(cat "$E2E_WORK/ran-$mark")"
    rm "$E2E_WORK/path/$file"
    e2e_tmux kill-session -t e2e
done
