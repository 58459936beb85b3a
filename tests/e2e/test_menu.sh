#!/usr/bin/env bash
# The geographic data menu in a real terminal: layout, colours, the bar, the
# F1 colour toggle, and RETURN TO DOS handing the terminal back.
source "$(dirname "$0")/lib.sh"
e2e_begin menu
e2e_towns_workspace "$E2E_WORK"
e2e_start "$E2E_WORK"
e2e_wait_text "GEOGRAPHIC DATA MENU"

# Layout: frame, centred header texts, the ten options at column 20.
e2e_expect_at 0 0 "╔═════"
e2e_expect_at 0 77 "═╗"
e2e_expect_at 1 0 "║"
e2e_expect_at 1 21 "TERVALIX GEOGRAPHIC ANALYSIS SYSTEM"
e2e_expect_at 1 78 "║"
e2e_expect_at 2 28 "GEOGRAPHIC DATA MENU"
e2e_expect_at 5 2 "DATABASE SET AS TOWNS."
e2e_expect_at 5 60 "<F1> COLOR OFF"
e2e_expect_at 6 0 "╠═════"
e2e_expect_at 6 77 "═╣"
options=(
    "     SET BASIC PARAMETERS FOR A NEW FILE "
    "     CREATE OR EDIT POLYGON DATA         "
    "     DISPLAY POLYGON STATUS              "
    "     REORGANIZE A GEOFILE                "
    "     JOIN TWO DATA FILES                 "
    "     IMPORT SEQUENTIAL GEODATA           "
    "     CHANGE ACTIVE DATA BASE NAME        "
    "     CHANGE TOTAL # OF AREAS ON A FILE   "
    "     RETURN TO MAIN MENU                 "
    "     RETURN TO DOS                       "
)
for i in "${!options[@]}"; do
    e2e_expect_at $((9 + i)) 20 "${options[$i]}"
done
e2e_expect_at 21 12 "PRESS SPACE BAR TO POINT TO OPTION, THEN PRESS ENTER"
e2e_expect_at 22 0 "╚═════"
e2e_expect_at 22 77 "═╝"

# Colours in ANSI numbering: CGA grey on blue (0x17) is 7/4, the bar blue on
# grey (0x71) is 4/7, reverse (0x70) is 0/7, plain (0x07) is 7/0.
e2e_expect_attr 0 0 7/4
e2e_expect_attr 1 21 7/4
e2e_expect_attr 5 2 7/0
e2e_expect_attr 9 20 4/7
e2e_expect_attr 9 60 4/7
e2e_expect_attr 10 20 7/4
e2e_expect_attr 21 12 0/7

# Down moves the bar to option 2.
e2e_keys Down
e2e_wait_attr 10 20 4/7
e2e_expect_attr 9 20 7/4

# F1: colours off, the bar back on option 1.
e2e_keys F1
e2e_wait_attr 0 0 7/0
e2e_expect_attr 22 78 7/0
e2e_expect_attr 9 20 4/7
e2e_expect_attr 10 20 7/0
e2e_expect_attr 21 12 0/7

# Up wraps to RETURN TO DOS; Enter ends the program.
e2e_keys Up
e2e_wait_attr 18 20 4/7
e2e_keys Enter
e2e_expect_restored 0
