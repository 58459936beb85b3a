#!/usr/bin/env bash
# A print command that takes the listing and never ends: the screen says the
# program is waiting for the printer, Ctrl-C ends the command and the report
# fails with "PF"; a SIGTERM while waiting ends command and program at once.
source "$(dirname "$0")/lib.sh"
e2e_begin printer_wait
cp "$E2E_ROOT"/demo/* "$E2E_WORK/"
cat >"$E2E_WORK/never.sh" <<SCRIPT
#!/bin/sh
echo \$\$ >"$E2E_WORK/command.pid"
cat >/dev/null
exec sleep 60
SCRIPT
chmod +x "$E2E_WORK/never.sh"
export KESTRAN_PRINTER="|$E2E_WORK/never.sh"

command_gone() {
    local pid
    pid="$(cat "$E2E_WORK/command.pid" 2>/dev/null)" || e2e_fail "the print command never started"
    e2e_until "the print command $pid did not end" e2e_process_ended "$pid"
    rm -f "$E2E_WORK/command.pid"
}

e2e_start "$E2E_WORK"
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_pick_option 3
e2e_wait_text "READY TO PRINT"
e2e_keys Enter
e2e_wait_text "WAITING FOR THE PRINTER - CTRL-C CANCELS THE LISTING"
e2e_expect_row 24 "WAITING FOR THE PRINTER - CTRL-C CANCELS THE LISTING"
e2e_expect_attr 24 0 0/7
e2e_keys C-c
e2e_wait_text "ERROR WAS =PF"
e2e_expect_row 24 ""
command_gone
e2e_keys Enter
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_wait_attr 9 20 4/7

e2e_pick_option 3
e2e_wait_text "READY TO PRINT"
e2e_keys Enter
e2e_wait_text "WAITING FOR THE PRINTER"
e2e_signal TERM
e2e_expect_restored 143
command_gone
