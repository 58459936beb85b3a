#!/usr/bin/env bash
# A map west of Greenwich in a real terminal, made as an import makes one
# (longitudes and latitudes, its extents negative in X): a node typed with a
# minus sign is digitised; one outside the map is refused with "INPUT OUT OF
# RANGE " on the screen, which stays there while the node is asked again;
# the saved status record holds the negative X.
source "$(dirname "$0")/lib.sh"
e2e_begin negative_map
cp "$E2E_ROOT/demo/ASSIGN.SYS" "$E2E_WORK/"
perl -e 'my $r = qq("WEST.","","04","02","WEST OF GREENWICH","01"\r\n); print $r, "\x1a" x (128 - length $r)' \
    >"$E2E_WORK/QUORIL"
perl -e 'my $r = qq(0,1,-74.3,-73.7,40.5,40.9\r\n); print $r, "\x1a" x (128 - length $r)' >"$E2E_WORK/WEST.DBD"
printf '%-68s\r\n%-68s\r\n' '"BOROUGH","0"' '"QUEENS","0",-74.3,-73.7,40.5,40.9' >"$E2E_WORK/WEST.REC"
e2e_start "$E2E_WORK"
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_pick_option 2
e2e_answer "ARE YOU RE TO PROCEED" ""
e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 1"
e2e_expect_at 19 18 "SMALLEST X=-74.3"

e2e_pick_option 1
e2e_answer "ENTER POLYGON NUMBER>" "1"
e2e_wait_text "CORRECT?(N/CR)"
e2e_keys Enter
e2e_answer "HOW MANY X-Y NODES DOES THE POLYGON HAVE?(MAX= 71 )?" "1"
e2e_wait_text "ENTER X & Y FOR NODE  0 (ESC TO END)"

# West of the map: refused, and the refusal stands while the node is asked
# again, also after a key typed into the new entry.
e2e_keys -l -- "-80"
e2e_keys Tab
e2e_keys -l "40.7"
e2e_keys Enter
e2e_wait_text "INPUT OUT OF RANGE"
e2e_expect_at 23 15 "INPUT OUT OF RANGE"
e2e_expect_row 21 "ENTER X & Y FOR NODE  0 (ESC TO END)"
e2e_expect_at 22 20 "X=           "
e2e_keys -l -- "-73.95"
e2e_wait_text "X=   -73.95"
e2e_expect_at 23 15 "INPUT OUT OF RANGE"
e2e_keys Tab
e2e_keys -l "40.7"
e2e_keys Enter
e2e_draw_regular "QUEENS"
e2e_expect_row 2 "  0 -73.95   40.7"
e2e_keys -l "S"
e2e_keys Enter
e2e_wait_text "POLYS LOADED=1 POLYS PLANNED=1"
e2e_keys Up
e2e_wait_attr 18 20 4/7
e2e_keys Enter
e2e_wait_text "TO USE POLYGON EDITOR AGAIN TYPE KESTRAN"
e2e_expect_restored 0

rec="$(head -c $((2 * 70)) "$E2E_WORK/WEST.REC" | tail -c 70)"
expected="$(printf '%-68s\r\n' '"QUEENS","1",-73.95,-73.95,40.7,40.7')"
[ "$rec" = "$expected" ] || e2e_fail "status record of area 1 is \"$rec\""
exit 0
