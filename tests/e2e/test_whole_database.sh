#!/usr/bin/env bash
# The whole-database operations in a real terminal: a global replace moves a
# shared boundary node in every polygon that holds it, and the node editor's
# J appends two nodes of a neighbour, backwards, to the polygon being edited.
source "$(dirname "$0")/lib.sh"
e2e_begin whole_database
cp "$E2E_ROOT"/demo/* "$E2E_WORK"/
e2e_start "$E2E_WORK"
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_pick_option 2
e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 1"

# GLOBAL SEARCH REPLACE: X 310 becomes 315.
e2e_pick_option 6
e2e_wait_text "ENTER THE X TO CHANGE OR ENTER TO IGNORE X"
e2e_expect_row 0 "           GLOBAL DATA BASE SEARCH REPLACE"
e2e_expect_row 2 "OPTION ALLOWS ENTRY OF AN X & Y NODE TO CHANGE"
e2e_keys -l "310"
e2e_keys Enter
e2e_wait_text "ENTER THE Y TO CHANGE OR ENTER TO IGNORE Y"
e2e_keys Enter
e2e_wait_text "ENTER THE NEW X"
e2e_expect_row 5 "PLEASE ENTER THE NEW NODE VALUES (ENTER A Q TO QUIT)"
e2e_keys -l "315"
e2e_keys Enter
e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 1"

# EDIT polygon 3, then J: nodes 3 down to 2 of polygon 2, as stored now.
e2e_pick_option 2
e2e_answer "ENTER POLYGON NUMBER>" "3"
e2e_wait_text "ALPHA NAME=EASTBROOK CORRECT?(N/CR)?"
e2e_keys Enter
e2e_draw_regular "EASTBROOK"
e2e_answer "NODE NUMBER/Q/R/D/I/S/F/A/G/P/CR =DEFINITIONS?" "J"
e2e_answer "ENTER NUMBER TO CONCATENATE" "2"
e2e_wait_text "PRESS P TO PRINT LIST OF JOIN COORDINATES OR ENTER TO SKIP"
e2e_keys Enter
e2e_answer "ENTER START COORDINATE OR ENTER FOR 0" "2"
e2e_answer "ENTER END COORDINATE OR ENTER FOR LAST" "3"
e2e_answer "DIRECTION F/B" "B"
e2e_draw_regular "EASTBROOK"
e2e_expect_row 6 "  4  950.0  460.0"
e2e_expect_row 7 "  5  330.0  780.0"
e2e_expect_row 8 "  6  340.0  600.0"
e2e_expect_row 9 ""
e2e_leave_editor unsaved

# Polygons 1, 2, 4 and 5 share the node 310,430; polygon 3 does not.
node_record() { head -c $(((($1 - 1) * 73 + $2 + 1) * 22)) "$E2E_WORK/VALLEY.GEO" | tail -c 22; }
for p_node in "1 5" "2 1" "4 3" "5 1"; do
    read -r p n <<<"$p_node"
    got="$(node_record "$p" "$n")"
    [ "$got" = "$(printf '%-20s\r\n' '315,430')" ] || e2e_fail "node $n of polygon $p is \"$got\""
done
cmp -s <(head -c $((3 * 1606)) "$E2E_WORK/VALLEY.GEO" | tail -c 1606) \
    <(head -c $((3 * 1606)) "$E2E_ROOT/demo/VALLEY.GEO" | tail -c 1606) || e2e_fail "polygon 3 was rewritten"
rec="$(head -c $((5 * 70)) "$E2E_WORK/VALLEY.REC" | tail -c 70)"
[ "$rec" = "$(printf '%-68s\r\n' '"MILLTOWN","1",30,315,40,430')" ] || e2e_fail "status record of area 4 is \"$rec\""
