#!/usr/bin/env bash
# The terminal is handed back however the program is stopped: ended by a
# signal (exit status 128 + signal) or killed by a crash signal.
source "$(dirname "$0")/lib.sh"
e2e_begin signals
e2e_towns_workspace "$E2E_WORK"
for case in TERM:143 HUP:129 INT:130 SEGV:139 ABRT:134; do
    e2e_start "$E2E_WORK"
    e2e_wait_text "GEOGRAPHIC DATA MENU"
    e2e_signal "${case%%:*}"
    e2e_expect_restored "${case##*:}"
    e2e_tmux kill-session -t e2e
done
