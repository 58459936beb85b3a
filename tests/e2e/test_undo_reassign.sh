#!/usr/bin/env bash
# A onto another area, then Z: the editor is back on its own area, and a
# save there lands, measured by what that area held when it was loaded (no
# "POLYGON CHANGED ON DISK"); the same after the reassignment was saved.
source "$(dirname "$0")/lib.sh"
e2e_begin undo_reassign
cp "$E2E_ROOT"/demo/* "$E2E_WORK"/ || e2e_fail "cannot copy the demo"

e2e_start "$E2E_WORK"
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_pick_option 2
e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 1"
e2e_pick_option 2
e2e_answer "ENTER POLYGON NUMBER>" "4"
e2e_wait_text "CORRECT?(N/CR)"
e2e_keys Enter
e2e_draw_regular "MILLTOWN"
e2e_answer "NODE NUMBER/Q/R/D/I/S/F/A/G/P/CR =DEFINITIONS?" "A"
e2e_answer "POLYGON ## TO ASSIGN" "6"
e2e_answer "Enter New Name If Desired" ""
e2e_draw_regular "MILLTOWN"
e2e_answer "NODE NUMBER/Q/R/D/I/S/F/A/G/P/CR =DEFINITIONS?" "Z"
e2e_wait_text "UNDONE: REASSIGN"
e2e_answer "NODE NUMBER/Q/R/D/I/S/F/A/G/P/CR =DEFINITIONS?" "0"
e2e_digitise "45 420"
e2e_draw_regular "MILLTOWN"
e2e_answer "NODE NUMBER/Q/R/D/I/S/F/A/G/P/CR =DEFINITIONS?" "S"
e2e_wait_text "POLYGON 4 SAVED: 6 NODES, MILLTOWN"

# Saved onto area 6, then undone after RETURN TO POLYGON EDIT: area 4 again.
e2e_pick_option 5
e2e_draw_regular "MILLTOWN"
e2e_answer "NODE NUMBER/Q/R/D/I/S/F/A/G/P/CR =DEFINITIONS?" "A"
e2e_answer "POLYGON ## TO ASSIGN" "6"
e2e_answer "Enter New Name If Desired" ""
e2e_draw_regular "MILLTOWN"
e2e_answer "NODE NUMBER/Q/R/D/I/S/F/A/G/P/CR =DEFINITIONS?" "S"
e2e_wait_text "POLYGON 6 SAVED: 6 NODES, LAKESIDE"
e2e_pick_option 5
e2e_draw_regular "LAKESIDE"
e2e_answer "NODE NUMBER/Q/R/D/I/S/F/A/G/P/CR =DEFINITIONS?" "Z"
e2e_wait_text "UNDONE: REASSIGN"
e2e_answer "NODE NUMBER/Q/R/D/I/S/F/A/G/P/CR =DEFINITIONS?" "S"
e2e_wait_text "POLYGON 4 SAVED: 6 NODES, MILLTOWN"
e2e_pick_option 10
e2e_expect_restored 0
echo ok
