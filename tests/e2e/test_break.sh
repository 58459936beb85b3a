#!/usr/bin/env bash
# Ctrl-C typed at a line prompt, or on a terminal too small to show the
# program, ends it with status 130 and hands the terminal back; nothing is
# printed and the database is left alone.
source "$(dirname "$0")/lib.sh"
e2e_begin break
cp "$E2E_ROOT"/demo/* "$E2E_WORK/"
export KESTRAN_PRINTER="$E2E_WORK/printed"

# menu option:the line prompt it reaches
cases=(
    "3:READY TO PRINT, PRESS CR TO PRINT ANY OTHER KEY TO END"
    "4:PUT THE SAMPLE DATA DISK IN DEF. DRIVE & PUSH RETURN WHEN READY"
)
for case in "${cases[@]}"; do
    prompt="${case#*:}"
    e2e_start "$E2E_WORK"
    e2e_wait_text "GEOGRAPHIC DATA MENU"
    e2e_pick_option "${case%%:*}"
    e2e_wait_text "$prompt"
    e2e_keys -l "AB"
    e2e_wait_text "$prompt AB"
    e2e_keys C-c
    e2e_expect_restored 130
    e2e_tmux kill-session -t e2e
done
# A window too small for the screen (a row short of 24) shows only the
# notice; Ctrl-C leaves from there too, though the menu under it reads keys
# one at a time.
e2e_start "$E2E_WORK"
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_tmux resize-window -t e2e -x 80 -y 23
e2e_wait_text "or press Ctrl-C to leave."
e2e_keys C-c
e2e_expect_restored 130
e2e_tmux kill-session -t e2e
[ -s "$KESTRAN_PRINTER" ] && e2e_fail "a broken report printed something"
for file in QUORIL VALLEY.DBD VALLEY.REC VALLEY.GEO; do
    e2e_expect_bytes "$E2E_WORK/$file" "$E2E_ROOT/demo/$file"
done
exit 0
