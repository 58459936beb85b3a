#!/usr/bin/env bash
# The polygon status report of the demonstration database, printed to the
# printer file: every byte of it, and the prompts around it on the screen.
source "$(dirname "$0")/lib.sh"
e2e_begin report
cp "$E2E_ROOT"/demo/* "$E2E_WORK/"
export KESTRAN_PRINTER="$E2E_WORK/printed"
e2e_start "$E2E_WORK"
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_expect_at 3 15 " POLY FILE EXISTS VALLEY. VAR FILE NOT STARTED "

# Any answer but an empty line ends the report with nothing printed.
e2e_pick_option 3
e2e_answer "READY TO PRINT, PRESS CR TO PRINT ANY OTHER KEY TO END" "N"
e2e_wait_text "GEOGRAPHIC DATA MENU"
[ -s "$KESTRAN_PRINTER" ] && e2e_fail "a refused report printed something"

e2e_pick_option 3
e2e_wait_text "READY TO PRINT"
e2e_expect_row 0 "READY TO PRINT, PRESS CR TO PRINT ANY OTHER KEY TO END"
e2e_keys Enter
e2e_wait_text "PRESS RETURN WHEN READY."
sent="REPORT SENT TO $KESTRAN_PRINTER"
e2e_expect_row 1 "${sent:0:80}"
e2e_expect_row 2 "PRESS RETURN WHEN READY."
e2e_expect_row 3 ""

# The demo has no variable file; finding so is no error of the run, so the
# report's last-error line is empty.
expected="$E2E_WORK/expected"
printf '%s\r\n' \
    "VALLEY DEMONSTRATION MAP" \
    $'\f' \
    "         AREA            POLY         MIN        MAX       MIN       MAX" \
    "##       NAME            DONE          X          X         Y         Y" \
    "1   NORTHFIELD            YES      40.00     340.00     400.00     780.00 " \
    "2   HIGHGATE              YES     310.00     660.00     410.00     780.00 " \
    "3   EASTBROOK             YES     620.00     960.00     440.00     770.00 " \
    "4   MILLTOWN              YES      30.00     310.00      40.00     430.00 " \
    "5   SOUTHMOOR             YES     250.00     650.00      40.00     440.00 " \
    "6   LAKESIDE              NO        0.00    1000.00       0.00     800.00 " \
    "" \
    "THE SMALLEST X =           0.00" \
    "THE SMALLEST Y =           0.00" \
    "THE LARGEST  X =       1,000.00" \
    "THE LARGEST  Y =         800.00" \
    "" >"$expected"
e2e_expect_bytes "$KESTRAN_PRINTER" "$expected"

# Enter goes back to the menu; the report wrote nothing to the database.
e2e_keys Enter
e2e_wait_text "GEOGRAPHIC DATA MENU"
for file in VALLEY.DBD VALLEY.REC VALLEY.GEO QUORIL; do
    e2e_expect_bytes "$E2E_WORK/$file" "$E2E_ROOT/demo/$file"
done
e2e_pick_option 10
e2e_expect_restored 0
