#!/usr/bin/env bash
# Two operators on one map database, each in a terminal of their own: both
# digitise an area at once and both saves land byte for byte; the second to
# ask for an area another holds is told who holds it, and takes it at once
# when the holder is killed; an import cannot replace the database while it
# is open; a save finds the slot changed by another program and overwrites
# nothing unseen.
source "$(dirname "$0")/lib.sh"
e2e_begin locks
cp "$E2E_ROOT"/demo/* "$E2E_WORK"/
geo="$E2E_WORK/VALLEY.GEO"
original="$(od -An -c "$geo")"

# e2e_edit_area N: from the geographic data menu, EDIT AN EXISTING POLYGON N.
e2e_edit_area() {
    e2e_wait_text "GEOGRAPHIC DATA MENU"
    e2e_pick_option 2
    e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 1"
    e2e_pick_option 2
    e2e_answer "ENTER POLYGON NUMBER>" "$1"
}
# e2e_set_node0 X Y: at the node command prompt, node 0 becomes X, Y.
e2e_set_node0() {
    e2e_keys -l "0"
    e2e_keys Enter
    e2e_wait_text "ENTER X & Y FOR NODE  0"
    e2e_keys -l "$1"
    e2e_keys Tab
    e2e_keys -l "$2"
    e2e_keys Enter
    e2e_draw_regular "$3"
}
# The node record of node 0 of area N (record (N - 1) x 73 + 2).
node0_record() { dd if="$geo" bs=22 skip=$((($1 - 1) * 73 + 1)) count=1 2>/dev/null; }
node_record_of() { printf '%-20s\r\n' "$1"; }

# Anna takes area 2, Bert area 3, in two terminals at once.
e2e_start "$E2E_WORK" "export USER=anna"
e2e_use other
e2e_start "$E2E_WORK" "export USER=bert"
e2e_use e2e
e2e_edit_area 2
e2e_wait_text "ALPHA NAME=HIGHGATE CORRECT?(N/CR)?"
e2e_use other
e2e_edit_area 3
e2e_wait_text "ALPHA NAME=EASTBROOK CORRECT?(N/CR)?"
e2e_keys Enter
e2e_draw_regular "EASTBROOK"
e2e_use e2e
e2e_keys Enter
e2e_draw_regular "HIGHGATE"
e2e_set_node0 311 431 "HIGHGATE"
e2e_use other
e2e_set_node0 621 441 "EASTBROOK"
# Both save; each save lands.
e2e_keys -l "S"
e2e_keys Enter
e2e_wait_text "POLYS LOADED=5 POLYS PLANNED=6"
e2e_use e2e
e2e_keys -l "S"
e2e_keys Enter
e2e_wait_text "POLYS LOADED=5 POLYS PLANNED=6"
[ "$(node0_record 2)" = "$(node_record_of 311,431)" ] || e2e_fail "area 2's node 0 is \"$(node0_record 2)\""
[ "$(node0_record 3)" = "$(node_record_of 621,441)" ] || e2e_fail "area 3's node 0 is \"$(node0_record 3)\""
# Nothing else of the geometry file changed.
expected="$(perl -e '
    local $/; open my $f, "<", $ARGV[0] or die; my $b = <$f>;
    substr($b, (1 * 73 + 1) * 22, 22) = sprintf("%-20s\r\n", "310,430");
    substr($b, (2 * 73 + 1) * 22, 22) = sprintf("%-20s\r\n", "620,440");
    print $b' "$geo" | od -An -c)"
[ "$expected" = "$original" ] || e2e_fail "the saves changed more of VALLEY.GEO than the two nodes"
rec_of() { head -c $((($1 + 1) * 70)) "$E2E_WORK/VALLEY.REC" | tail -c 70; }
[ "$(rec_of 2)" = "$(printf '%-68s\r\n' '"HIGHGATE","1",311,660,410,780')" ] || e2e_fail "area 2's status is \"$(rec_of 2)\""
[ "$(rec_of 3)" = "$(printf '%-68s\r\n' '"EASTBROOK","1",621,960,441,770')" ] || e2e_fail "area 3's status is \"$(rec_of 3)\""

# Anna takes area 2 again; Bert asking for it is told she has it, nothing
# else changing; once her program is killed, he takes it at once.
e2e_pick_option 2
e2e_answer "ENTER POLYGON NUMBER>" "2"
e2e_wait_text "ALPHA NAME=HIGHGATE CORRECT?(N/CR)?"
e2e_use other
e2e_pick_option 2
e2e_answer "ENTER POLYGON NUMBER>" "2"
e2e_wait_text "POLYGON 2 IN USE BY ANNA@"
e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 1"

# While an editor has the database open, an import does not replace it.
cat >"$E2E_WORK/square.geojson" <<'EOF'
{"type":"FeatureCollection","features":[{"type":"Feature","properties":{"NAME":"SQUARE"},
"geometry":{"type":"Polygon","coordinates":[[[0,0],[10,0],[10,10],[0,10],[0,0]]]}}]}
EOF
before="$(cat "$E2E_WORK"/VALLEY.DBD "$E2E_WORK"/VALLEY.REC "$geo" | od -An -c)"
out="$(cd "$E2E_WORK" && "$KESTRAN_BIN" import square.geojson --replace 2>&1)" && e2e_fail "the import replaced an open database: $out"
[[ "$out" == *"in use by anna@"*"POLYGON 2"* ]] || e2e_fail "the import's refusal says \"$out\""
after="$(cat "$E2E_WORK"/VALLEY.DBD "$E2E_WORK"/VALLEY.REC "$geo" | od -An -c)"
[ "$before" = "$after" ] || e2e_fail "the refused import changed the database"

e2e_use e2e
e2e_signal KILL
e2e_use other
e2e_pick_option 2
e2e_answer "ENTER POLYGON NUMBER>" "2"
e2e_wait_text "ALPHA NAME=HIGHGATE CORRECT?(N/CR)?"
e2e_keys Enter
e2e_draw_regular "HIGHGATE"

# Another program changes area 2's slot while Bert edits it: his save is
# refused, his polygon kept; he looks at the stored one, then saves over it.
e2e_set_node0 312 432 "HIGHGATE"
perl -e '
    open my $f, "+<", $ARGV[0] or die; seek $f, (1 * 73 + 2) * 22, 0;
    print $f sprintf("%-20s\r\n", "345,605")' "$geo"
e2e_keys -l "S"
e2e_keys Enter
e2e_wait_text "POLYGON CHANGED ON DISK - NOT SAVED. V=VIEW IT O=OVERWRITE CR=BACK"
[ "$(node0_record 2)" = "$(node_record_of 311,431)" ] || e2e_fail "the refused save wrote \"$(node0_record 2)\""
e2e_keys -l "V"
e2e_keys Enter
e2e_answer "REGULAR OR ZOOMED PLOTTING (R/CR)" "R"
e2e_wait_text "HIGHGATE"
e2e_keys Space
e2e_wait_text "THE STORED POLYGON - PRESS A KEY"
e2e_expect_row 2 "  0  311.0  431.0"
e2e_expect_row 3 "  1  345.0  605.0"
e2e_keys Enter
e2e_wait_text "POLYGON CHANGED ON DISK - NOT SAVED. V=VIEW IT O=OVERWRITE CR=BACK"
e2e_keys Enter
e2e_draw_regular "HIGHGATE"
e2e_expect_row 2 "  0  312.0  432.0"
e2e_expect_row 3 "  1  340.0  600.0"
e2e_keys -l "S"
e2e_keys Enter
e2e_wait_text "POLYGON CHANGED ON DISK - NOT SAVED. V=VIEW IT O=OVERWRITE CR=BACK"
e2e_keys -l "O"
e2e_keys Enter
e2e_wait_text "POLYS LOADED=5 POLYS PLANNED=6"
[ "$(node0_record 2)" = "$(node_record_of 312,432)" ] || e2e_fail "area 2's node 0 is \"$(node0_record 2)\""
e2e_keys Up
e2e_wait_attr 18 20 4/7
e2e_keys Enter
e2e_wait_text "TO USE POLYGON EDITOR AGAIN TYPE KESTRAN"
e2e_expect_restored 0
exit 0
