#!/usr/bin/env bash
# A folder holding only the settings goes to the database definition screen;
# the typed values, F1 and a polygon name initialise the database and lead to
# the menu. The definition and status files must match byte for byte.
source "$(dirname "$0")/lib.sh"
e2e_begin definition
{ printf '"TOWNS.","","02","01","HEADING","03"\r\n'; e2e_eof_fill 90; } >"$E2E_WORK/QUORIL"
e2e_start "$E2E_WORK"
e2e_wait_text "DATA BASE DEFINITION"

e2e_expect_row 0 "            DATA BASE DEFINITION"
e2e_expect_row 1 "YOUR FIRST TASK  IS TO DEFINE SEVERAL PARAMETERS TO DESCRIBE YOUR"
e2e_expect_row 2 "MAP, USING  THE LIMITS  AND RECOMMENDATIONS NOTED IN THE TERVALIX"
e2e_expect_row 3 "USERS GUIDE. PUSH ENTER AT THE NEXT PROMPT TO GO TO THE MAIN MENU"
e2e_expect_row 4 "================================================================="
e2e_wait_text "(MAX=1000)"
e2e_expect_row 9 "How many polygons or physical areas will there be? (MAX=1000)"

# Each answer is typed once its prompt shows.
answers=(
    "12:INPUT MINIMUM X VALUE >>>"
    "100:INPUT MAXIMUM X VALUE >>>"
    "900.5:INPUT MINIMUM Y VALUE >>>"
    "0:INPUT MAXIMUM Y VALUE >>>"
)
for answer in "${answers[@]}"; do
    e2e_keys -l "${answer%%:*}"
    e2e_keys Enter
    e2e_wait_text "${answer#*:}"
done
e2e_keys -l "400"
e2e_wait_text ">>> 400"
rows=(
    "How many polygons or physical areas will there be? (MAX=1000) 12"
    "MAX. # OF SIDES PER POLYGON IS SET AT 71"
    "INPUT MINIMUM X VALUE >>> 100"
    "INPUT MAXIMUM X VALUE >>> 900.5"
    "INPUT MINIMUM Y VALUE >>> 0"
    "INPUT MAXIMUM Y VALUE >>> 400"
)
for i in "${!rows[@]}"; do
    e2e_expect_row $((9 + i)) "${rows[$i]}"
done

# The summary on a cleared screen, the right column at column 30.
e2e_keys Enter
e2e_wait_text "F1- Save"
e2e_expect_row 0 "POLYGONS  : 12               MAX # OF SIDES 71"
e2e_expect_row 1 "SMALLEST X: 100              LARGEST X      900.5"
e2e_expect_row 2 "SMALLEST Y: 0                LARGEST Y      400"
e2e_expect_row 3 ""
e2e_expect_row 4 "F1- Save    F2- Redo   F10- Main Menu"
e2e_expect_row 5 ""
[ -e "$E2E_WORK/TOWNS.DBD" ] && e2e_fail "the definition was written before the save"

e2e_keys F1
e2e_wait_text "WHAT NAME SHOULD THE POLYGONS BE CALLED?"
e2e_expect_row 6 "INITIALIZING DATA BASE DEFINITION"
e2e_expect_row 7 "WHAT NAME SHOULD THE POLYGONS BE CALLED?"
e2e_keys -l "COUNTY"
e2e_keys Enter
e2e_wait_text "GEOGRAPHIC DATA MENU"

# Neither geometry nor variable file: two blanks before the name, the
# 51 characters centred at column 13.
e2e_expect_at 3 0 "║            "
e2e_expect_at 3 13 " POLY FILE NOT STARTED  TOWNS. VAR FILE NOT STARTED "
e2e_expect_at 5 2 "DATABASE SET AS TOWNS."

expected="$E2E_WORK/expected"
mkdir "$expected"
{ printf '0,12,100,900.5,0,400\r\n'; e2e_eof_fill 106; } >"$expected/TOWNS.DBD"
{
    printf '%-68s\r\n' '"COUNTY","0"'
    for ((k = 1; k <= 12; k++)); do printf '%-68s\r\n' '"COUNTY","0",100,900.5,0,400'; done
    e2e_eof_fill $((1024 - 13 * 70))
} >"$expected/TOWNS.REC"
e2e_expect_bytes "$E2E_WORK/TOWNS.DBD" "$expected/TOWNS.DBD"
e2e_expect_bytes "$E2E_WORK/TOWNS.REC" "$expected/TOWNS.REC"
for suffix in GEO INF; do
    [ -e "$E2E_WORK/TOWNS.$suffix" ] && e2e_fail "TOWNS.$suffix was made"
done

e2e_keys Up
e2e_wait_attr 18 20 4/7
e2e_keys Enter
e2e_expect_restored 0
