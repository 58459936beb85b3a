#!/usr/bin/env bash
# A printer FIFO that nobody reads: the report fails with "PF" at once and
# the program goes on answering keys; with a reader, the report goes through.
source "$(dirname "$0")/lib.sh"
e2e_begin printer_fifo
cp "$E2E_ROOT"/demo/* "$E2E_WORK/"
mkfifo "$E2E_WORK/LPT1"
export KESTRAN_PRINTER="$E2E_WORK/LPT1"
e2e_start "$E2E_WORK"
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_pick_option 3
e2e_wait_text "READY TO PRINT"
e2e_keys Enter
e2e_wait_text "ERROR WAS =PF"
e2e_wait_text "PRESS RETURN WHEN READY"
e2e_keys Enter
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_wait_attr 9 20 4/7

cat "$E2E_WORK/LPT1" >"$E2E_WORK/printed" &
reader=$!
e2e_pick_option 3
e2e_wait_text "READY TO PRINT"
e2e_keys Enter
e2e_wait_text "PRESS RETURN WHEN READY."
e2e_keys Enter
e2e_wait_text "GEOGRAPHIC DATA MENU"
wait "$reader"
head -c 26 "$E2E_WORK/printed" | grep -qF "VALLEY DEMONSTRATION MAP" || e2e_fail "the listing did not reach the reader"
e2e_wait_attr 9 20 4/7
e2e_pick_option 10
e2e_expect_restored 0
