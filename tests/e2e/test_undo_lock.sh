#!/usr/bin/env bash
# A onto another area lets the first area go; Z back to it takes its lock
# again, as A does. While another operator holds it, the undo is refused
# with the holder named and the editor stays where it was; once the holder
# is gone, the undo is taken and the area is held again.
source "$(dirname "$0")/lib.sh"
e2e_begin undo_lock
cp "$E2E_ROOT"/demo/* "$E2E_WORK"/ || e2e_fail "cannot copy the demo"
prompt="NODE NUMBER/Q/R/D/I/S/F/A/G/P/CR =DEFINITIONS?"

# e2e_ask_area N: from the geographic data menu, EDIT AN EXISTING POLYGON N.
e2e_ask_area() {
    e2e_wait_text "GEOGRAPHIC DATA MENU"
    e2e_pick_option 2
    e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 1"
    e2e_pick_option 2
    e2e_answer "ENTER POLYGON NUMBER>" "$1"
}

# Anna edits area 4 and reassigns its nodes to area 6.
e2e_start "$E2E_WORK" "export USER=anna"
e2e_ask_area 4
e2e_wait_text "CORRECT?(N/CR)"
e2e_keys Enter
e2e_draw_regular "MILLTOWN"
e2e_answer "$prompt" "A"
e2e_answer "POLYGON ## TO ASSIGN" "6"
e2e_answer "Enter New Name If Desired" ""
e2e_draw_regular "MILLTOWN"

# Area 4 is free now: Bert takes it.
e2e_use other
e2e_start "$E2E_WORK" "export USER=bert"
e2e_ask_area 4
e2e_wait_text "CORRECT?(N/CR)"

# Anna's undo back to area 4 is refused, naming Bert; nothing is undone.
e2e_use e2e
e2e_answer "$prompt" "Z"
e2e_wait_text "POLYGON 4 IN USE BY BERT@"
e2e_hides "UNDONE: REASSIGN" || e2e_fail "the refused undo was taken"
e2e_wait_text "$prompt"

# Bert's program ends; the same undo is taken, and area 4 is Anna's again.
e2e_use other
e2e_signal KILL
e2e_use e2e
e2e_keys -l "Z"
e2e_keys Enter
e2e_wait_text "UNDONE: REASSIGN"
e2e_use other
e2e_start "$E2E_WORK" "export USER=bert"
e2e_ask_area 4
e2e_wait_text "POLYGON 4 IN USE BY ANNA@"
e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 1"

# Redo onto area 6 takes area 6 as well: Bert, asking for it, is refused.
e2e_use e2e
e2e_answer "$prompt" "Y"
e2e_wait_text "REDONE: REASSIGN"
e2e_use other
e2e_pick_option 2
e2e_answer "ENTER POLYGON NUMBER>" "6"
e2e_wait_text "POLYGON 6 IN USE BY ANNA@"
e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 1"

# Undone once more, Anna saves area 4 as loaded.
e2e_use e2e
e2e_answer "$prompt" "Z"
e2e_wait_text "UNDONE: REASSIGN"
e2e_answer "$prompt" "S"
e2e_wait_text "POLYGON 4 SAVED: 6 NODES, MILLTOWN"
echo ok
