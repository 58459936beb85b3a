#!/usr/bin/env bash
# The polygon editor in a real terminal: create an area's polygon, digitise
# three nodes, see it drawn, save it, edit it again and find its nodes listed;
# the status record and the loaded count show the save.
source "$(dirname "$0")/lib.sh"
e2e_begin editor
cp "$E2E_ROOT"/demo/* "$E2E_WORK"/
e2e_start "$E2E_WORK"
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_pick_option 2
e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 1"
e2e_expect_at 3 23 "POLYS LOADED=5 POLYS PLANNED=6"
e2e_expect_at 19 18 "SMALLEST X= 0"
e2e_expect_at 19 45 "LARGEST X   = 1000"

# CREATE A NEW POLYGON for area 6, LAKESIDE, with three nodes.
e2e_pick_option 1
e2e_answer "ENTER POLYGON NUMBER>" "6"
e2e_wait_text "CORRECT?(N/CR)"
e2e_expect_row 0 "NEW POLYGON DEF. FOR LAKESIDE REC # 6"
e2e_keys Enter
e2e_answer "HOW MANY X-Y NODES DOES THE POLYGON HAVE?(MAX= 71 )?" "3"
e2e_digitise "300 200" "700 250" "500 600"

# The loop head draws the polygon: regular, then any key ends the drawing.
e2e_draw_regular "LAKESIDE"
e2e_expect_row 0 "**   LAKESIDE  RECORD 6 IS NOW IS"
e2e_keys -l "S"
e2e_keys Enter
e2e_wait_text "POLYS LOADED=6 POLYS PLANNED=6"

# EDIT AN EXISTING POLYGON: the stored nodes come back.
e2e_pick_option 2
e2e_answer "ENTER POLYGON NUMBER>" "6"
e2e_wait_text "ALPHA NAME=LAKESIDE CORRECT?(N/CR)?"
e2e_keys Enter
e2e_draw_regular "LAKESIDE"
e2e_expect_row 2 "  0  300.0  200.0"
e2e_expect_row 3 "  1  700.0  250.0"
e2e_expect_row 4 "  2  500.0  600.0"
e2e_expect_row 5 ""
e2e_leave_editor

rec="$(head -c $((7 * 70)) "$E2E_WORK/VALLEY.REC" | tail -c 70)"
expected="$(printf '%-68s\r\n' '"LAKESIDE","1",300,700,200,600')"
[ "$rec" = "$expected" ] || e2e_fail "status record of area 6 is \"$rec\""
