#!/usr/bin/env bash
# RETURN TO DOS: the farewell on a cleared screen, the terminal handed back,
# exit status 0, and the farewell still readable after the program ended.
source "$(dirname "$0")/lib.sh"
e2e_begin exits
e2e_towns_workspace "$E2E_WORK"
farewell="THANKS FOR USING TERVALIX"

e2e_start "$E2E_WORK"
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_pick_option 10
e2e_expect_restored 0
e2e_screen | grep -B1 -E "^E2E-EXIT:" | head -1 | grep -qxF "$farewell" \
    || e2e_fail "the farewell is not the last line the program left"
e2e_tmux kill-session -t e2e

# With the alternate screen ignored, the program's last picture stays above
# what follows it: the farewell alone on row 0 of an otherwise blank screen,
# then the farewell printed once the terminal was back.
e2e_keep_screen
e2e_start "$E2E_WORK"
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_pick_option 10
e2e_expect_restored 0
lines="$(e2e_tmux capture-pane -p -N -S - -t e2e | sed 's/ *$//')"
[ "$(head -1 <<<"$lines")" = "$farewell" ] || e2e_fail "row 0 of the last picture is not the farewell"
shown="$(grep -v '^$' <<<"$lines" | grep -v '^E2E-STTY:')"
[ "$shown" = "$farewell"$'\n'"$farewell"$'\nE2E-EXIT:0' ] \
    || e2e_fail "the last picture holds more than the farewell: $shown"
