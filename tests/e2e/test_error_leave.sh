#!/usr/bin/env bash
# Leaving from the error screen when no graphics device is open: the screen
# is cleared and one more key is awaited (the map device's closing reads it)
# before the close fails and the program goes back to the menu.
source "$(dirname "$0")/lib.sh"
e2e_begin error_leave
cp "$E2E_ROOT"/demo/* "$E2E_WORK/"
e2e_program_alone
e2e_start "$E2E_WORK"
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_pick_option 9
e2e_answer "ZQ41 ERROR >CF" "x"
# Cleared, and waiting for the key: nothing else is drawn meanwhile.
for row in 0 1 2 8 9; do e2e_wait_row "$row" ""; done
e2e_wait_input
e2e_screen | grep -q '[^ ]' && e2e_fail "the screen did not stay blank while the key was awaited"
e2e_keys -l "k"
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_wait_attr 9 20 4/7
e2e_pick_option 10
e2e_expect_restored 0
