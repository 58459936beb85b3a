#!/usr/bin/env bash
# Errors in a real terminal: a chained program that cannot be found shows the
# error screen, and Enter at its "?" goes back to the menu; a status file
# removed while the menu is shown ends the report on its own error screen.
source "$(dirname "$0")/lib.sh"
e2e_begin error
cp "$E2E_ROOT"/demo/* "$E2E_WORK/"
# No ZORB.EXE anywhere: not next to the program (a copy in a folder of its
# own) and not on PATH.
e2e_program_alone
export KESTRAN_PRINTER="$E2E_WORK/printed"
e2e_start "$E2E_WORK"
e2e_wait_text "GEOGRAPHIC DATA MENU"

# RETURN TO MAIN MENU clears the screen; the error screen prints from row 0.
e2e_pick_option 9
e2e_wait_text "ZQ41 ERROR >CF"
e2e_wait_text "?"
e2e_expect_row 0 "SORRY, BUT AN ERROR HAS OCCURED"
e2e_expect_at 0 0 "SORRY, BUT AN ERROR HAS OCCURED "
e2e_expect_row 1 "START= 0   END= 0  J=  0   I= 0  PA  0"
e2e_expect_row 2 "ZQ41 ERROR >CF"
e2e_expect_at 3 19 " 0"
# No polygon has been edited: a dash for each node value; the map window of
# the demonstration database in the print zones at columns 20 and 40.
e2e_expect_row 4 "PZ -"
e2e_expect_row 5 " -                  0                   1000"
e2e_expect_row 6 " -                  0                   800"
e2e_expect_row 7 " 0                  0"
e2e_expect_row 8 "?"
e2e_keys Enter
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_expect_at 3 15 " POLY FILE EXISTS VALLEY. VAR FILE NOT STARTED "
e2e_wait_attr 9 20 4/7

# The status file goes away behind the program's back.
rm "$E2E_WORK/VALLEY.REC"
e2e_pick_option 3
e2e_wait_text "READY TO PRINT"
e2e_keys Enter
e2e_wait_text "PRESS RETURN TO CONTINUE"
e2e_expect_row 1 "PRESS RETURN TO CONTINUE"
e2e_keys Enter
e2e_wait_text "PRESS RETURN WHEN READY"
e2e_expect_row 0 "READY TO PRINT, PRESS CR TO PRINT ANY OTHER KEY TO END"
e2e_expect_row 1 "PRESS RETURN TO CONTINUE"
e2e_expect_row 2 "ERROR WAS =CU"
e2e_expect_row 3 "LINE WAS  = 1540"
e2e_expect_row 4 "PRESS RETURN WHEN READY"
e2e_expect_row 5 ""
expected="$E2E_WORK/expected"
printf '%s\r\n' "VALLEY DEMONSTRATION MAP" $'\f' "SORRY THE STATUS RECORDS ARE NOT AVAILABLE" >"$expected"
e2e_expect_bytes "$KESTRAN_PRINTER" "$expected"
e2e_keys Enter
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_wait_attr 9 20 4/7
e2e_pick_option 10
e2e_expect_restored 0
