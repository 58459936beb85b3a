#!/usr/bin/env bash
# Escape sequences and Alt keys typed at a line prompt never become part of
# the answer: an OSC title string, a DCS, an unknown key sequence, an Alt
# pair, an X10 mouse report and a control sequence begun by the C1 character
# CSI are swallowed whole; only a lone Esc clears the line.
source "$(dirname "$0")/lib.sh"
e2e_begin typed_sequences
e2e_towns_workspace "$E2E_WORK"
e2e_start "$E2E_WORK"
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_pick_option 7
e2e_wait_text "ENTER NEW DATA BASE NAME (D:XXXXXXX.)"

# OSC "ESC ] 0;evil BEL", DCS "ESC P x ESC \", the unknown key "ESC [ 99 ~"
# Alt-x, the mouse report "ESC [ M" with its three bytes and "CSI 9 9 ~" with
# CSI as the UTF-8 character U+009B, each between typed letters.
e2e_keys -l "C"
e2e_keys -H 1b 5d 30 3b 65 76 69 6c 07
e2e_keys -l "D"
e2e_keys -H 1b 50 78 1b 5c
e2e_keys -l "E"
e2e_keys -H 1b 5b 39 39 7e
e2e_keys -l "F"
e2e_keys -H 1b 78
e2e_keys -l "G"
e2e_keys -H 1b 5b 4d 20 21 21
e2e_keys -l "H"
e2e_keys -H c2 9b 39 39 7e
e2e_keys -l "I"
e2e_wait_text "(D:XXXXXXX.) CDEFGHI"
# A lone Esc clears the line once its short wait has run out; what is typed
# after it stands alone.
e2e_keys Escape
e2e_wait_gone "CDEFGHI"
e2e_keys -l "OTHER"
e2e_keys Enter
e2e_wait_text "DATABASE SET AS OTHER."
e2e_expect_at 5 2 "DATABASE SET AS OTHER.  "
