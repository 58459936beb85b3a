#!/usr/bin/env bash
# A folder without a settings file: the first screen says so and how to make
# one, Enter leaves (the suite's main menu is not installed) and nothing is
# written; `kestran init TOWNS` makes a workspace the program starts in, and
# completes one that lacks its device list.
source "$(dirname "$0")/lib.sh"
e2e_begin init
mkdir "$E2E_WORK/maps"
e2e_program_alone
maps="$E2E_WORK/maps"

e2e_start "$maps"
e2e_wait_text "DATA BASE DEFINITION"
e2e_expect_row 6 "THERE IS NO SETTINGS FILE QUORIL IN THIS FOLDER, SO NO DATA BASE IS NAMED."
e2e_expect_row 7 "TO MAKE ONE HERE, PUSH ENTER TO LEAVE AND TYPE: kestran init NAME"
e2e_expect_at 9 0 "How many polygons or physical areas will there be? (MAX=1000)"
e2e_keys Enter
e2e_expect_restored 1
e2e_wait_text "kestran: cannot start the main menu ZORB.EXE: not next to kestran, not on PATH"
[ -z "$(ls -A "$maps")" ] || e2e_fail "files were left in the folder: $(ls -A "$maps")"

"$KESTRAN_BIN" --help | grep -qF "kestran init NAME" || e2e_fail "--help does not tell of init"
(cd "$maps" && "$KESTRAN_BIN" init towns >"$E2E_WORK/out" 2>&1) || e2e_fail "init failed: $(cat "$E2E_WORK/out")"
expected="$E2E_WORK/expected"
perl -e 'my $r = qq("TOWNS.","","04","02","TOWNS","01"\r\n); print $r, "\x1a" x (128 - length $r)' >"$expected"
e2e_expect_bytes "$maps/QUORIL" "$expected"
e2e_expect_bytes "$maps/ASSIGN.SYS" "$E2E_ROOT/demo/ASSIGN.SYS"
(cd "$maps" && "$KESTRAN_BIN" init OTHER >"$E2E_WORK/out" 2>&1)
[ $? -eq 1 ] || e2e_fail "a second init did not refuse"
grep -qF "already has a settings file QUORIL" "$E2E_WORK/out" || e2e_fail "the refusal does not say why"
e2e_expect_bytes "$maps/QUORIL" "$expected"
# A folder with a QUORIL and no device list (as an import of old left it):
# init adds the list and keeps the settings file.
rm "$maps/ASSIGN.SYS"
(cd "$maps" && "$KESTRAN_BIN" init OTHER >"$E2E_WORK/out" 2>&1) || e2e_fail "init did not complete the folder: $(cat "$E2E_WORK/out")"
grep -qF "the device list ASSIGN.SYS made here" "$E2E_WORK/out" || e2e_fail "init does not say what it added"
e2e_expect_bytes "$maps/ASSIGN.SYS" "$E2E_ROOT/demo/ASSIGN.SYS"
e2e_expect_bytes "$maps/QUORIL" "$expected"

# An argument or a name given is quoted back with its control characters
# written out: the shell's terminal gets no command from a message.
"$KESTRAN_BIN" $'\e]2;PWNED\a' 2>"$E2E_WORK/out"
[ $? -eq 2 ] || e2e_fail "an unknown argument was taken"
(cd "$maps" && "$KESTRAN_BIN" init $'\e[2J\xe2\x80\xae' 2>>"$E2E_WORK/out")
[ $? -ne 0 ] || e2e_fail "init took a name of control characters"
! grep -qP '[\x00-\x09\x0b-\x1f]|\xe2\x80\xae' "$E2E_WORK/out" || e2e_fail "a control reached the terminal: $(od -c "$E2E_WORK/out")"
grep -qF "kestran: unknown argument '\x1B]2;PWNED\x07'" "$E2E_WORK/out" || e2e_fail "the argument is not written out: $(cat "$E2E_WORK/out")"
grep -qF '\x1B[2J\u{202E}' "$E2E_WORK/out" || e2e_fail "the name is not written out: $(cat "$E2E_WORK/out")"

# init stays in its folder: in a folder anyone may write to, a dangling
# QUORIL link planted by another user is refused and its target never made,
# a FIFO named QUORIL stays, -h and --help are help, and a name like an
# option is no database name. None of them writes a file.
chmod 755 "$E2E_WORK"
planted="$E2E_WORK/planted"
mkdir "$planted" "$E2E_WORK/elsewhere"
chmod 1777 "$planted" "$E2E_WORK/elsewhere"
e2e_as_nobody ln -s "$E2E_WORK/elsewhere/QUORIL" "$planted/QUORIL"
(cd "$planted" && "$KESTRAN_BIN" init TOWNS >"$E2E_WORK/out" 2>&1)
[ $? -eq 1 ] || e2e_fail "init onto a dangling QUORIL link did not refuse"
grep -qF "QUORIL in this folder is a symbolic link, not a settings file" "$E2E_WORK/out" \
    || e2e_fail "the refusal of a link said: $(cat "$E2E_WORK/out")"
[ -z "$(ls -A "$E2E_WORK/elsewhere")" ] || e2e_fail "init wrote through the link"
[ "$(ls -A "$planted")" = QUORIL ] && [ -L "$planted/QUORIL" ] || e2e_fail "init changed the folder: $(ls -A "$planted")"
rm "$planted/QUORIL"
e2e_as_nobody mkfifo "$planted/QUORIL"
(cd "$planted" && timeout "$E2E_TIMEOUT" "$KESTRAN_BIN" init TOWNS >"$E2E_WORK/out" 2>&1)
[ $? -eq 1 ] || e2e_fail "init onto a FIFO did not refuse"
[ -p "$planted/QUORIL" ] && [ "$(ls -A "$planted")" = QUORIL ] || e2e_fail "init removed or wrote beside the FIFO"
rm "$planted/QUORIL"
for help in -h --help; do
    out="$(cd "$planted" && "$KESTRAN_BIN" init $help)" || e2e_fail "init $help failed"
    [ "${out%%$'\n'*}" = "usage: kestran init NAME" ] || e2e_fail "init $help said: $out"
done
(cd "$planted" && "$KESTRAN_BIN" init -X >/dev/null 2>&1)
[ $? -eq 2 ] || e2e_fail "init -X was taken for a name"
[ -z "$(ls -A "$planted")" ] || e2e_fail "files were left: $(ls -A "$planted")"

# The workspace is ready: the definition screen without the notice, then the
# menu of the new database.
e2e_tmux kill-session -t e2e
e2e_start "$maps"
e2e_wait_text "DATA BASE DEFINITION"
e2e_expect_row 6 ""
e2e_expect_row 7 ""
e2e_keys -l "3"
e2e_keys Enter
for prompt in "MINIMUM X" "MAXIMUM X" "MINIMUM Y" "MAXIMUM Y"; do
    e2e_answer "INPUT $prompt VALUE >>>" "$([[ $prompt == MIN* ]] && echo 0 || echo 100)"
done
e2e_wait_text "F1- Save"
e2e_keys F1
e2e_answer "WHAT NAME SHOULD THE POLYGONS BE CALLED?" "AREA"
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_expect_at 5 2 "DATABASE SET AS TOWNS."
[ -s "$maps/TOWNS.DBD" ] && [ -s "$maps/TOWNS.REC" ] || e2e_fail "the database files were not made"
e2e_wait_attr 9 20 4/7
e2e_pick_option 10
e2e_expect_restored 0
