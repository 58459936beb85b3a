#!/usr/bin/env bash
# Nodes typed into a new polygon, then the program ended without a save:
# killed (SIGKILL), or its terminal closed (the window's session killed, a
# hang-up). The next start in that folder offers the unsaved polygon; yes
# brings it back node for node for RETURN TO POLYGON EDIT, and the database's
# files are untouched until the save.
source "$(dirname "$0")/lib.sh"
e2e_begin recovery
cp "$E2E_ROOT"/demo/* "$E2E_WORK"/ || e2e_fail "cannot copy the demo"
database_before="$(cd "$E2E_WORK" && cat VALLEY.DBD VALLEY.GEO VALLEY.REC | md5sum)"

# The program started, CREATE of area 6 with four nodes, three typed.
digitise_three_of_four() {
    e2e_start "$E2E_WORK"
    e2e_create_polygon 6 4
    e2e_digitise "300 200" "700 250.5" "500 600"
    e2e_wait_text "ENTER X & Y FOR NODE  3 (ESC TO END)"
}

for ending in KILL HUP; do
    rm -f "$E2E_WORK/VALLEY.UNS"
    digitise_three_of_four
    pid="$(cat "$E2E_WORK/pid")"
    if [ "$ending" = KILL ]; then
        e2e_signal KILL
    else
        e2e_tmux kill-session -t e2e  # the terminal window closed
    fi
    e2e_until "the program did not end on SIG$ending" e2e_process_ended "$pid"
    e2e_tmux kill-session -t e2e 2>/dev/null
    [ -s "$E2E_WORK/VALLEY.UNS" ] || e2e_fail "no journal of unsaved work after SIG$ending"
    [ "$(cd "$E2E_WORK" && cat VALLEY.DBD VALLEY.GEO VALLEY.REC | md5sum)" = "$database_before" ] \
        || e2e_fail "the database changed without a save (SIG$ending)"

    e2e_start "$E2E_WORK"
    e2e_wait_text "UNSAVED WORK OF THE POLYGON EDITOR WAS FOUND IN VALLEY.UNS"
    e2e_expect_row 2 "POLYGON 6  NAME LAKESIDE"
    e2e_screen | grep -qE '^NODES 3  LAST CHANGE 20[0-9-]+ [0-9:]+ UTC \(NODE 2 TYPED\) *$' \
        || e2e_fail "the offer does not name the nodes and the last change (SIG$ending)"
    e2e_answer "BRING IT BACK FOR RETURN TO POLYGON EDIT?(Y/N)" "Y"
    e2e_wait_text "GEOGRAPHIC DATA MENU"
    e2e_pick_option 2
    e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 1"
    e2e_pick_option 5
    e2e_draw_regular "LAKESIDE"
    e2e_expect_row 2 "  0  300.0  200.0"
    e2e_expect_row 3 "  1  700.0  250.5"
    e2e_expect_row 4 "  2  500.0  600.0"
    e2e_expect_row 5 ""  # the node not yet typed is not brought back
    [ "$(cd "$E2E_WORK" && cat VALLEY.DBD VALLEY.GEO VALLEY.REC | md5sum)" = "$database_before" ] \
        || e2e_fail "recovery changed the database (SIG$ending)"
    e2e_signal KILL
    e2e_until "the program did not end" e2e_process_ended "$(cat "$E2E_WORK/pid")"
    e2e_tmux kill-session -t e2e
done

# An editor with unsaved nodes still running: a second start in the folder
# goes straight to the menu and leaves that work alone; once the first is
# killed, the next start offers it.
rm -f "$E2E_WORK/VALLEY.UNS"
digitise_three_of_four
journal="$(cat "$E2E_WORK/VALLEY.UNS")"
e2e_use second
e2e_start "$E2E_WORK"
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_shows "UNSAVED WORK" && e2e_fail "a running editor's work was offered to a second start"
e2e_pick_option 10
e2e_expect_restored 0
[ "$(cat "$E2E_WORK/VALLEY.UNS")" = "$journal" ] || e2e_fail "a second start changed a running editor's work"
e2e_tmux kill-session -t second
e2e_use e2e
e2e_signal KILL
e2e_until "the program did not end" e2e_process_ended "$(cat "$E2E_WORK/pid")"
e2e_tmux kill-session -t e2e

# The recovered polygon, saved, is stored and the unsaved work ended.
e2e_start "$E2E_WORK"
e2e_answer "BRING IT BACK FOR RETURN TO POLYGON EDIT?(Y/N)" "Y"
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_pick_option 2
e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 1"
e2e_pick_option 5
e2e_draw_regular "LAKESIDE"
e2e_keys -l "S"
e2e_keys Enter
e2e_wait_text "POLYS LOADED=6 POLYS PLANNED=6"
[ -e "$E2E_WORK/VALLEY.UNS" ] && e2e_fail "the save left the unsaved work behind"
grep -qP "\t300,200 700,250\.5 500,600\t" "$E2E_WORK/VALLEY.JNL" || e2e_fail "the save is not in the journal"
e2e_pick_option 10
e2e_expect_restored 0

# The journal of saves lists it from the shell, as a line replay takes.
listed="$(cd "$E2E_WORK" && "$KESTRAN_BIN" journal --area 6)" || e2e_fail "kestran journal failed"
[[ "$listed" == 'set 6 "LAKESIDE" 300,200 700,250.5 500,600  # '*', before: none' ]] \
    || e2e_fail "kestran journal printed: $listed"
printf '%s\n' "$listed" >"$E2E_WORK/edits.txt"
dry="$(cd "$E2E_WORK" && "$KESTRAN_BIN" replay edits.txt --dry-run)" || e2e_fail "kestran replay --dry-run failed"
[ "$dry" = 'polygon 6 "LAKESIDE": 3 nodes' ] || e2e_fail "kestran replay --dry-run printed: $dry"
echo ok
