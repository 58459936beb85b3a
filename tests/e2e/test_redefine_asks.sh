#!/usr/bin/env bash
# Re-defining the demo database, which holds five digitised polygons, asks
# first; "N" leads back to the menu with every file of the folder byte for
# byte as it was.
source "$(dirname "$0")/lib.sh"
e2e_begin redefine_asks
cp "$E2E_ROOT"/demo/* "$E2E_WORK"/ || e2e_fail "cannot copy the demo"
mkdir "$E2E_WORK/before" && cp "$E2E_WORK"/*.* "$E2E_WORK"/QUORIL "$E2E_WORK/before"/

e2e_start "$E2E_WORK"
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_pick_option 1
e2e_answer "(MAX=1000)" "3"
e2e_answer "INPUT MINIMUM X VALUE >>>" "0"
e2e_answer "INPUT MAXIMUM X VALUE >>>" "10"
e2e_answer "INPUT MINIMUM Y VALUE >>>" "0"
e2e_answer "INPUT MAXIMUM Y VALUE >>>" "10"
e2e_wait_text "F1- Save"
e2e_keys F1
e2e_wait_text "ERASE ALL?(Y/N)"
e2e_expect_row 6 "THE DATA BASE HOLDS 5 DIGITISED POLYGONS. ERASE ALL?(Y/N)"
e2e_keys -l "N"
e2e_keys Enter
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_pick_option 10
e2e_expect_restored 0

for file in "$E2E_WORK"/before/*; do
    e2e_expect_bytes "$E2E_WORK/$(basename "$file")" "$file"
done
extra="$(cd "$E2E_WORK" && ls | grep -vxE 'before|pid|KESTRAN.PRN' | sort | tr '\n' ' ')"
expected="$(cd "$E2E_WORK/before" && ls | sort | tr '\n' ' ')"
[ "$extra" = "$expected" ] || e2e_fail "the folder holds $extra, expected $expected"
echo "ok"
