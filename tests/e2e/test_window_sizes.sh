#!/usr/bin/env bash
# The program in the usual sizes of a terminal window. At 80 x 24 the 25-row
# screen shows with one row out of sight (row 24 while the cursor is
# elsewhere, so that row 23, the message row, shows); at 120 x 40 it stands
# centred, and a drawing takes the whole window. In each: the menu, a
# definition, a digitised node and a drawing.
source "$(dirname "$0")/lib.sh"
e2e_begin window_sizes

# run_at COLUMNS ROWS ROW_OFFSET COLUMN_OFFSET
run_at() {
    local r0="$3" c0="$4"
    export E2E_ROW_OFFSET="$r0" E2E_COLUMN_OFFSET="$c0"
    rm -rf "$E2E_WORK/db" && mkdir "$E2E_WORK/db"
    cp "$E2E_ROOT"/demo/* "$E2E_WORK/db/"
    E2E_COLUMNS="$1" E2E_ROWS="$2" e2e_start "$E2E_WORK/db"

    # The menu: its frame from the corner, the bar on its first option.
    e2e_wait_text "GEOGRAPHIC DATA MENU"
    e2e_expect_at "$r0" "$c0" "╔═══"
    e2e_expect_at $((21 + r0)) $((c0 + 12)) "PRESS SPACE BAR TO POINT TO OPTION"
    e2e_expect_at $((22 + r0)) "$c0" "╚═══"

    # A definition up to its summary; N at the question keeps the database.
    e2e_pick_option 1
    e2e_answer "How many polygons or physical areas will there be? (MAX=1000)" "4"
    e2e_answer "INPUT MINIMUM X VALUE >>>" "-84.5"
    e2e_answer "INPUT MAXIMUM X VALUE >>>" "-75.4"
    e2e_answer "INPUT MINIMUM Y VALUE >>>" "33.8"
    e2e_answer "INPUT MAXIMUM Y VALUE >>>" "36.6"
    e2e_wait_text "F1- Save    F2- Redo   F10- Main Menu"
    e2e_expect_at $((1 + r0)) "$c0" "SMALLEST X:-84.5"
    e2e_expect_at $((4 + r0)) "$c0" "F1- Save"
    e2e_keys -l "1"
    e2e_answer "ERASE ALL?(Y/N)" "N"

    # A digitised node, listed at its place; the polygon reaches near the
    # bottom of the map.
    e2e_wait_text "GEOGRAPHIC DATA MENU"
    e2e_pick_option 2
    e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 1"
    e2e_pick_option 1
    e2e_answer "ENTER POLYGON NUMBER>" "lake"
    e2e_wait_text "CORRECT?(N/CR)"
    e2e_expect_at "$r0" "$c0" "NEW POLYGON DEF. FOR LAKESIDE REC # 6"
    e2e_keys Enter
    e2e_answer "HOW MANY X-Y NODES DOES THE POLYGON HAVE?(MAX= 71 )?" "3"
    local n x y
    for n in "300 5" "700 10" "500 690"; do
        read -r x y <<<"$n"
        e2e_wait_input
        e2e_keys -l "$x"
        e2e_keys Tab
        e2e_keys -l "$y"
        e2e_keys Enter
        [ "$x" = 300 ] && e2e_wait_row $((2 + r0)) "$(printf '%*s' "$c0" '')  0  300.0    5.0"
    done

    # The drawing, its console line at the bottom of the window's screen.
    e2e_wait_text "REGULAR OR ZOOMED PLOTTING (R/CR)"
    e2e_expect_at $((23 + r0)) "$c0" "REGULAR OR ZOOMED PLOTTING (R/CR)"
    e2e_keys -l "R"
    e2e_keys Enter
    e2e_wait_text "LAKESIDE"
    e2e_screen | grep -qP "[\x{2801}-\x{28ff}]" || e2e_fail "no dots drawn"
    # The drawing takes the whole window: its console line on the window's
    # last row from its first column, and dots below the rows the centred
    # screen stands on.
    e2e_expect_at $(($2 - 1)) 0 "LAKESIDE"
    if [ "$r0" -gt 0 ]; then
        e2e_screen | sed -n "$((25 + r0 + 1)),$(($2 - 1))p" | grep -qP "[\x{2801}-\x{28ff}]" ||
            e2e_fail "no dots below the screen's rows"
    fi
    e2e_keys Space
    e2e_wait_text "NODE NUMBER/Q/R/D/I/S/F/A/G/P/CR =DEFINITIONS?"
    e2e_expect_at $((22 + r0)) "$c0" "NODE NUMBER/Q/R/D/I/S/F/A/G/P/CR =DEFINITIONS?"
    e2e_expect_at "$r0" "$c0" "**   LAKESIDE  RECORD 6 IS NOW IS"
    e2e_tmux kill-session -t e2e
}

run_at 80 24 0 0
run_at 120 40 7 20
exit 0
