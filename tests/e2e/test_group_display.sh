#!/usr/bin/env bash
# The group display and the polygon data printout of the demonstration
# database from the polygon editor menu: areas 1 to 3 drawn into an SVG file
# on the SVG device, then printed node by node to the printer file.
source "$(dirname "$0")/lib.sh"
e2e_begin group_display
cp "$E2E_ROOT"/demo/* "$E2E_WORK/"
export KESTRAN_PRINTER="$E2E_WORK/printed"
e2e_start "$E2E_WORK"
# The SVG device for the editor's drawings.
e2e_editor_on_svg

# DISPLAY POLYGONS: Enter for a group, Enter for a range, areas 1 to 3.
e2e_pick_option 3
e2e_wait_text "SPECIFY ALL OR CR FOR GROUP(A/CR)?"
e2e_keys Enter
e2e_wait_text "ENTER S OR L"
e2e_expect_row 8 "ENTER S OR L"
e2e_keys Enter
e2e_answer "ENTER THE STARTING # AND ENDING #" "1,3"
# The drawing stays open until a key; the file is complete once it is closed.
e2e_keys Space
e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 2"
svg="$E2E_WORK/PLOT0001.SVG"
[ -s "$svg" ] || e2e_fail "no drawing written"
grep -q '^</svg>' "$svg" || e2e_fail "the drawing file is not complete"
# Each of the three outlines and its closing segment in red (colour 2).
[ "$(grep -o 'stroke:rgb(80%,0%,0%)' "$svg" | wc -l)" = 6 ] || e2e_fail "expected six red strokes in $(cat "$svg")"
[ -e "$E2E_WORK/PLOT0002.SVG" ] && e2e_fail "a second drawing was written"

# LIST COORDINATES TO PRINTER, the same three areas.
e2e_pick_option 4
e2e_wait_text "SPECIFY ALL OR CR FOR GROUP(A/CR)?"
e2e_keys Enter
e2e_answer "ENTER S OR L" "s"
e2e_answer "ENTER THE STARTING # AND ENDING #" "1,3"
e2e_wait_text "PRESS RETURN TO PROCEED"
sent="LIST SENT TO $KESTRAN_PRINTER"
e2e_expect_row 23 "${sent:0:80}"
e2e_expect_row 24 "PRESS RETURN TO PROCEED"
expected="$E2E_WORK/expected"
printf '%s\r\n' \
    "VALLEY DEMONSTRATION MAP" \
    "VALLEY DEMONSTRATION MAP" \
    "NORTHFIELD" \
    "" \
    "<     1>        40.000         420.000  " \
    "<     2>        60.000         760.000  " \
    "<     3>       330.000         780.000  " \
    "<     4>       340.000         600.000  " \
    "<     5>       310.000         430.000  " \
    "<     6>       180.000         400.000  " \
    $'\f' \
    "VALLEY DEMONSTRATION MAP" \
    "HIGHGATE" \
    "" \
    "<     1>       310.000         430.000  " \
    "<     2>       340.000         600.000  " \
    "<     3>       330.000         780.000  " \
    "<     4>       640.000         770.000  " \
    "<     5>       660.000         560.000  " \
    "<     6>       620.000         440.000  " \
    "<     7>       470.000         410.000  " \
    $'\f' \
    "VALLEY DEMONSTRATION MAP" \
    "EASTBROOK" \
    "" \
    "<     1>       620.000         440.000  " \
    "<     2>       660.000         560.000  " \
    "<     3>       640.000         770.000  " \
    "<     4>       960.000         740.000  " \
    "<     5>       950.000         460.000  " \
    $'\f' >"$expected"
e2e_expect_bytes "$KESTRAN_PRINTER" "$expected"
e2e_keys Enter
e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 2"

e2e_pick_option 10
e2e_expect_restored 0
