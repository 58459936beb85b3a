#!/usr/bin/env bash
# One look at a drawing of the terminal graphics driver in a real terminal:
# braille lines, text in the second colour, the console line on the bottom
# row, and the text screen back unchanged after the device is closed.
source "$(dirname "$0")/lib.sh"
KESTRAN_BIN="${KESTRAN_TERMINAL_LOOK:-$(dirname "$KESTRAN_BIN")/test/kestran_terminal_look}"
e2e_begin graphics_terminal
e2e_start "$E2E_WORK"

e2e_wait_text "DRAWING"
e2e_expect_at 2 4 "DRAWING"
# The horizontal line on the bottom dots of row 17, crossed by the diagonal
# near column 21.
e2e_expect_at 17 0 "$(printf '⣀%.0s' $(seq 20))"
e2e_expect_at 17 30 "$(printf '⣀%.0s' $(seq 50))"
# The diagonal from the bottom left corner to the top right one.
e2e_expect_at 23 0 "⡠⠔⠊"
e2e_expect_at 0 77 "⡠⠔⠊"
e2e_expect_at 24 0 "CONSOLE LINE"
e2e_screen | grep -q "TEXT SCREEN" && e2e_fail "the text screen shows through the drawing"
dot_look="$(e2e_attr 17 10)"
text_look="$(e2e_attr 2 4)"
[ "$dot_look" != "$text_look" ] || e2e_fail "both colours look the same ($dot_look)"

e2e_keys x
e2e_wait_text "TEXT SCREEN"
e2e_expect_at 10 30 "TEXT SCREEN"
e2e_screen | grep -qP "[\x{2801}-\x{28ff}]" && e2e_fail "dots left on the text screen"
e2e_keys x
e2e_expect_restored 0
