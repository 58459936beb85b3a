#!/usr/bin/env bash
# A folder without a settings file: the first screen says so and how to make
# one, Enter leaves (the suite's main menu is not installed) and nothing is
# written; `kestran init TOWNS` makes a workspace the program starts in.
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
