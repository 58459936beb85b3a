# Helpers for the end-to-end tests: the real binary in a real terminal (tmux).
# Each test sources this file, calls e2e_begin, starts the program with
# e2e_start, drives it with e2e_keys and checks the screen with the e2e_wait_*
# and e2e_expect_* helpers. A failed check prints what was on screen and ends
# the test with status 1. Every tmux server is private to its test.

set -u
export LC_ALL=C.UTF-8

E2E_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
KESTRAN_BIN="${KESTRAN_BIN:-$E2E_ROOT/build/kestran}"
# The one bound of every wait: generous, since a wait ends as soon as its
# condition holds, and a machine loaded by builds can be slow to show a screen.
E2E_TIMEOUT="${E2E_TIMEOUT:-60}"   # seconds any wait may take at most
E2E_SOCKET=""
E2E_WORK=""
E2E_NAME=""
# The tmux session the helpers start, drive and read: "e2e", or another one
# chosen with e2e_use for a second program beside the first.
E2E_PANE="e2e"

# e2e_use NAME: the helpers from now on start, drive and read the program of
# session NAME ("e2e" is the first); e2e_start starts one there.
e2e_use() { E2E_PANE="$1"; }

# The file the running program's process id is kept in.
e2e_pid_file() {
    if [ "$E2E_PANE" = e2e ]; then echo "$E2E_WORK/pid"; else echo "$E2E_WORK/pid.$E2E_PANE"; fi
}

e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

e2e_cleanup() {
    [ -n "$E2E_SOCKET" ] && tmux -L "$E2E_SOCKET" -f /dev/null kill-server 2>/dev/null
    [ -n "$E2E_WORK" ] && rm -rf "$E2E_WORK"
    return 0
}

# e2e_begin NAME: a private tmux socket and a scratch folder ($E2E_WORK).
e2e_begin() {
    E2E_NAME="$1"
    E2E_SOCKET="kestran-e2e-$$-$RANDOM"
    E2E_WORK="$(mktemp -d "${TMPDIR:-/tmp}/kestran-e2e.XXXXXX")"
    trap e2e_cleanup EXIT
    if [ ! -x "$KESTRAN_BIN" ]; then
        e2e_fail "no program at $KESTRAN_BIN (set KESTRAN_BIN)"
    fi
}

e2e_fail() {
    echo "FAIL $E2E_NAME: $*" >&2
    if [ -n "$E2E_SOCKET" ] && e2e_tmux has-session -t "$E2E_PANE" 2>/dev/null; then
        echo "--- screen ---" >&2
        e2e_tmux capture-pane -p -t "$E2E_PANE" >&2
        echo "--------------" >&2
    fi
    exit 1
}

# e2e_holds_within COMMAND...: runs COMMAND until it succeeds, every 50 ms,
# for at most E2E_TIMEOUT seconds; false when it never did. Every wait of the
# tests is this one loop on a condition.
e2e_holds_within() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    until "$@"; do
        [ "$SECONDS" -le "$deadline" ] || return 1
        sleep 0.05
    done
}

# e2e_until WHAT COMMAND...: e2e_holds_within, the test failing, saying WHAT
# did not come, when COMMAND never succeeded.
e2e_until() {
    local what="$1"
    shift
    e2e_holds_within "$@" || e2e_fail "$what within ${E2E_TIMEOUT}s"
}

# Whether the process PID has ended.
e2e_process_ended() { ! kill -0 "$1" 2>/dev/null; }

# Whether the test's tmux server answers, or is gone (not one midway through
# shutting down).
e2e_server_settled() {
    local out
    out="$(e2e_tmux list-sessions 2>&1)" && return 0
    [[ "$out" == *"no server running"* || "$out" == *"error connecting"* ]]
}

# e2e_new_session NAME [NEW-SESSION ARGUMENTS...]: a detached session NAME
# on the test's server, started with it when there is none yet. The server is
# told to stay when its last session ends (exit-empty off): otherwise a
# session started just after kill-session may reach a server that is shutting
# down, and tmux reports "server exited unexpectedly" (seen on a loaded
# machine). A start that fails all the same is tried again, up to three times
# in all, once what it left behind (the session, the pane's process id file)
# is removed and the server has either gone or answers again; the last
# failure ends the test with tmux's own message.
e2e_new_session() {
    local name="$1" attempt err=""
    shift
    for attempt in 1 2 3; do
        if err="$(e2e_tmux new-session -d -s "$name" "$@" \; set-option -g exit-empty off 2>&1 >/dev/null)"; then
            return 0
        fi
        e2e_tmux kill-session -t "=$name" >/dev/null 2>&1
        [ -n "$E2E_WORK" ] && rm -f "$(e2e_pid_file)"
        e2e_until "the tmux server did not settle after \"$err\" (attempt $attempt)" e2e_server_settled
    done
    e2e_fail "tmux did not start: $err"
}

# e2e_program_alone: the program is run from a copy in a folder of its own
# ($E2E_WORK/bin) with PATH=/usr/bin:/bin, so that no chained program (ZORB)
# stands beside it or on the path; one that does fails the test.
e2e_program_alone() {
    mkdir -p "$E2E_WORK/bin" || e2e_fail "cannot make $E2E_WORK/bin"
    cp "$KESTRAN_BIN" "$E2E_WORK/bin/kestran" || e2e_fail "cannot copy the program"
    KESTRAN_BIN="$E2E_WORK/bin/kestran"
    export PATH=/usr/bin:/bin
    local folder
    for folder in /usr/bin /bin; do
        [ -e "$folder/ZORB.EXE" ] || [ -e "$folder/zorb" ] && e2e_fail "a program $folder/zorb stands in the way"
    done
    return 0
}

# e2e_as_nobody COMMAND...: runs COMMAND as the user nobody, who has no right
# to the test's files (another user of a folder that anyone may write to).
e2e_as_nobody() {
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
}

# e2e_leave_editor: from the node editor's prompt, Q back to the polygon
# editor's menu, then its last option (RETURN TO POLYGON SELECT is above it):
# the program ends with status 0 and the terminal restored. With "unsaved",
# the polygon has unsaved nodes: the notice that they are kept for the next
# start is answered with Enter.
e2e_leave_editor() {
    e2e_keys -l "Q"
    e2e_keys Enter
    e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 1"
    e2e_keys Up
    e2e_wait_attr 18 20 4/7
    e2e_keys Enter
    if [ "${1:-}" = unsaved ]; then
        e2e_wait_text "IS NOT SAVED: IT IS OFFERED AT THE NEXT START. PUSH RETURN"
        e2e_keys Enter
    fi
    e2e_wait_text "TO USE POLYGON EDITOR AGAIN TYPE KESTRAN"
    e2e_expect_restored 0
}

# e2e_start DIR [SETUP]: runs the program in DIR in an 80 x 25 window (or
# E2E_COLUMNS x E2E_ROWS); its
# process id is left in $E2E_WORK/pid. SETUP, when given, is a shell command
# run just before the program in its own shell (a limit: "ulimit -f 20").
# When it ends, the pane shows "E2E-EXIT:<status>" and the terminal modes,
# then waits, so that the state the program left behind can be read.
e2e_start() {
    local dir="$1"
    local setup="${2:-true}"
    local after='echo "E2E-EXIT:$?"; echo "E2E-STTY:$(stty -a | tr " " "\n" | grep -E "^-?(icanon|echo|isig)$" | tr "\n" " ")"; exec sleep 86400'
    local width="${E2E_COLUMNS:-80}" height="${E2E_ROWS:-25}"
    e2e_new_session "$E2E_PANE" -x "$width" -y "$height" -c "$dir" \
        "sh -c 'echo \$\$ >\"$(e2e_pid_file)\"; $setup; exec env TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 \"$KESTRAN_BIN\"'; $after"
    e2e_tmux set-option -t "$E2E_PANE" status off >/dev/null
    e2e_tmux resize-window -t "$E2E_PANE" -x "$width" -y "$height" >/dev/null 2>&1 || true
}

# e2e_signal NAME: sends the signal (TERM, HUP, ...) to the running program.
e2e_signal() {
    local pid
    pid="$(cat "$(e2e_pid_file)" 2>/dev/null)" || e2e_fail "no process id"
    kill -s "$1" "$pid" || e2e_fail "cannot signal $pid"
}

# e2e_keys KEY...: tmux key names (Down, F1, Enter, Escape) or literal text with -l.
e2e_keys() { e2e_tmux send-keys -t "$E2E_PANE" "$@"; }

# The screen as text, one row a line, trailing blanks kept.
e2e_screen() { e2e_tmux capture-pane -p -N -t "$E2E_PANE"; }

# e2e_row N: the text of row N (from 0).
e2e_row() { e2e_screen | sed -n "$(($1 + 1))p"; }

# e2e_attr ROW COL: the colours of one cell as "fg/bg" in the terminal's
# numbering (ANSI, 0-15), "d" for the terminal's default, with "+bold",
# "+blink", "+reverse" when set. Read from capture-pane -e.
e2e_attr() {
    # The colours carry on from one row to the next, so every row up to the
    # wanted one is read.
    e2e_tmux capture-pane -p -e -N -t "$E2E_PANE" | perl -CS -Mutf8 -e '
        my ($row, $want) = @ARGV; my @lines = <STDIN>;
        my ($fg, $bg, $bold, $blink, $rev) = ("d", "d", 0, 0, 0);
        for my $r (0 .. $row) {
        my $line = $lines[$r] // ""; chomp $line; my $col = 0;
        while (length $line) {
            if ($line =~ s/^\e\[([0-9;:]*)m//) {
                my @p = split /[;:]/, $1; @p = (0) unless @p;
                while (@p) {
                    my $v = shift @p;
                    if ($v == 0) { ($fg, $bg, $bold, $blink, $rev) = ("d", "d", 0, 0, 0) }
                    elsif ($v == 1) { $bold = 1 } elsif ($v == 5) { $blink = 1 } elsif ($v == 7) { $rev = 1 }
                    elsif ($v == 22) { $bold = 0 } elsif ($v == 25) { $blink = 0 } elsif ($v == 27) { $rev = 0 }
                    elsif ($v >= 30 && $v <= 37) { $fg = $v - 30 } elsif ($v == 39) { $fg = "d" }
                    elsif ($v >= 40 && $v <= 47) { $bg = $v - 40 } elsif ($v == 49) { $bg = "d" }
                    elsif ($v >= 90 && $v <= 97) { $fg = $v - 82 } elsif ($v >= 100 && $v <= 107) { $bg = $v - 92 }
                    elsif ($v == 38 || $v == 48) {
                        my $kind = shift @p; my $c;
                        if ($kind == 5) { $c = shift @p } else { $c = sprintf "#%02x%02x%02x", shift @p, shift @p, shift @p }
                        if ($v == 38) { $fg = $c } else { $bg = $c }
                    }
                }
                next;
            }
            if ($line =~ s/^\e[^a-zA-Z]*[a-zA-Z]//) { next }
            $line =~ s/^.//;
            if ($r == $row && $col == $want) {
                print "$fg/$bg", ($bold ? "+bold" : ""), ($blink ? "+blink" : ""), ($rev ? "+reverse" : ""), "\n";
                exit 0;
            }
            $col++;
        }
        }
        print "none\n";
    ' "$1" "$2"
}

# Whether TEXT shows anywhere on the screen now, and whether nowhere.
e2e_shows() { e2e_screen | grep -qF -- "$1"; }
e2e_hides() { ! e2e_shows "$1"; }

# e2e_wait_text TEXT: waits until TEXT shows anywhere on the screen.
e2e_wait_text() { e2e_until "\"$1\" did not show" e2e_shows "$1"; }

# e2e_wait_gone TEXT: waits until TEXT shows nowhere on the screen.
e2e_wait_gone() { e2e_until "\"$1\" did not go" e2e_hides "$1"; }

# e2e_wait_row N TEXT: waits until row N holds exactly TEXT, blanks after it
# ignored.
e2e_row_is() {
    local row
    row="$(e2e_row "$1")"
    row="${row%"${row##*[! ]}"}"
    [ "$row" = "$2" ]
}
e2e_wait_row() { e2e_until "row $1 did not come to hold \"$2\"" e2e_row_is "$1" "$2"; }

# Whether the program (its process id in $E2E_WORK/pid) is asleep in a wait
# for input: a read, poll or select system call.
e2e_awaits_input() {
    local pid call
    pid="$(cat "$(e2e_pid_file)" 2>/dev/null)" || return 1
    read -r call _ <"/proc/$pid/syscall" 2>/dev/null || return 1
    case "$call" in
        0 | 7 | 23 | 270 | 271) return 0 ;;   # read, poll, select, pselect6, ppoll
        *) return 1 ;;
    esac
}

# e2e_wait_input: waits until the program has drawn what it draws and sits
# waiting for a key.
e2e_wait_input() { e2e_until "the program did not come to wait for a key" e2e_awaits_input; }

# e2e_answer PROMPT TEXT: waits for PROMPT, types TEXT and Enter.
e2e_answer() {
    e2e_wait_text "$1"
    e2e_keys -l -- "$2"
    e2e_keys Enter
}

# e2e_editor_on_svg: from the geographic data menu, enters the polygon editor
# and makes the SVG device (number 02) the one its drawings go to.
e2e_editor_on_svg() {
    e2e_wait_text "GEOGRAPHIC DATA MENU"
    e2e_pick_option 2
    e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 1"
    e2e_pick_option 8
    e2e_answer "ENTER THE DEVICE NUMBER TO USE" "02"
    e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 2"
}

# e2e_draw_regular NAME: at the node command loop's head, asks for the
# regular drawing, waits for the area's NAME over it, ends the drawing with a
# key and waits for the node command prompt.
# e2e_create_polygon AREA COUNT: from the geographic data menu into the
# polygon editor, CREATE A NEW POLYGON for AREA of COUNT nodes, up to the
# prompt of its node 0.
e2e_create_polygon() {
    e2e_wait_text "GEOGRAPHIC DATA MENU"
    e2e_pick_option 2
    e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 1"
    e2e_pick_option 1
    e2e_answer "ENTER POLYGON NUMBER>" "$1"
    e2e_wait_text "CORRECT?(N/CR)"
    e2e_keys Enter
    e2e_answer "HOW MANY X-Y NODES DOES THE POLYGON HAVE?(MAX= 71 )?" "$2"
}

# e2e_digitise "X Y" ...: answers the node prompts from node 0 on, one "X Y"
# pair each, X and Y typed with Tab between them.
e2e_digitise() {
    local i=0 x y
    for node in "$@"; do
        e2e_wait_text "ENTER X & Y FOR NODE  $i (ESC TO END)"
        read -r x y <<<"$node"
        e2e_keys -l "$x"
        e2e_keys Tab
        e2e_keys -l "$y"
        e2e_keys Enter
        i=$((i + 1))
    done
}

e2e_draw_regular() {
    e2e_answer "REGULAR OR ZOOMED PLOTTING (R/CR)" "R"
    e2e_wait_text "$1"
    e2e_keys Space
    e2e_wait_text "NODE NUMBER/Q/R/D/I/S/F/A/G/P/CR =DEFINITIONS?"
}

# e2e_wait_attr ROW COL LOOK: waits until the cell has that look (see e2e_attr).
e2e_has_look() { [ "$(e2e_attr "$1" "$2")" = "$3" ]; }
e2e_wait_attr() { e2e_until "cell ($1, $2) did not come to look $3" e2e_has_look "$@"; }

# e2e_expect_at ROW COL TEXT: TEXT stands at that row and column now.
e2e_expect_at() {
    local row text
    row="$(e2e_row "$1")"
    text="${row:$2:${#3}}"
    [ "$text" = "$3" ] || e2e_fail "row $1 column $2 holds \"$text\", expected \"$3\""
}

# e2e_expect_attr ROW COL LOOK: the cell has that look now.
e2e_expect_attr() {
    local look
    look="$(e2e_attr "$1" "$2")"
    [ "$look" = "$3" ] || e2e_fail "cell ($1, $2) is $look, expected $3"
}

# Whether the line of the three terminal modes the pane prints after the
# program (see e2e_start) stands whole on the screen.
e2e_modes_shown() {
    local line words=()
    line="$(e2e_screen | grep -F "E2E-STTY:")" || return 1
    read -r -a words <<<"${line#E2E-STTY:}"
    [ "${#words[@]}" -ge 3 ]
}

# e2e_expect_restored [STATUS]: the program has ended with that exit status
# (0 unless given) and left the terminal as it found it: normal screen, line
# mode and echo back on.
e2e_expect_restored() {
    # The modes line comes after the status line, once stty has run: the
    # status alone on the screen is not yet the whole picture.
    e2e_until "the terminal modes did not show after the program ended" e2e_modes_shown
    e2e_screen | grep -qE "^E2E-EXIT:${1:-0} *$" || e2e_fail "the program did not end with status ${1:-0}"
    [ "$(e2e_tmux display-message -p -t "$E2E_PANE" '#{alternate_on}')" = "0" ] \
        || e2e_fail "the alternate screen is still on"
    local modes
    modes="$(e2e_screen | grep -F "E2E-STTY:")"
    for mode in icanon isig echo; do
        [[ " ${modes#E2E-STTY:} " == *" $mode "* ]] || e2e_fail "terminal mode $mode not restored ($modes)"
    done
}

# e2e_towns_workspace DIR: settings naming the database TOWNS. and its
# definition file (12 areas), neither geometry nor variable file.
e2e_towns_workspace() {
    local dir="$1"
    perl -e 'my $r = qq("TOWNS.","","02","01","",""\r\n); print $r, "\x1a" x (128 - length $r)' >"$dir/QUORIL"
    perl -e 'my $r = qq(0,12,100,900.5,-50,400\r\n); print $r, "\x1a" x (128 - length $r)' >"$dir/TOWNS.DBD"
}

# e2e_expect_row N TEXT: row N holds exactly TEXT, blanks after it ignored.
e2e_expect_row() {
    e2e_row_is "$1" "$2" || e2e_fail "row $1 holds \"$(e2e_row "$1")\", expected \"$2\""
}

# e2e_pick_option N: moves the menu bar down from option 1 to option N,
# waits until it stands there, and presses Enter. On a window where the
# screen stands elsewhere, E2E_ROW_OFFSET and E2E_COLUMN_OFFSET say where.
e2e_pick_option() {
    local n
    for ((n = 1; n < $1; n++)); do e2e_keys Down; done
    e2e_wait_attr $((8 + $1 + ${E2E_ROW_OFFSET:-0})) $((20 + ${E2E_COLUMN_OFFSET:-0})) 4/7
    e2e_keys Enter
}

# e2e_keep_screen: before e2e_start, makes the pane ignore the alternate
# screen, so that the program's last picture stays readable after it ends
# (with the lines printed afterwards scrolled in below it).
e2e_keep_screen() {
    e2e_new_session e2e-hold "exec sleep 86400"
    e2e_tmux set-option -g alternate-screen off >/dev/null || e2e_fail "tmux did not take alternate-screen off"
}

# e2e_eof_fill N: N end-of-file bytes (0x1A), the filler of a 128-byte block.
e2e_eof_fill() { [ "$1" -gt 0 ] && printf "%$1s" "" | tr ' ' '\032'; return 0; }

# e2e_expect_bytes FILE EXPECTED: FILE holds exactly the bytes of EXPECTED.
e2e_expect_bytes() {
    [ -f "$1" ] || e2e_fail "no file $1"
    cmp -s "$1" "$2" || {
        echo "--- expected ($2) ---" >&2; od -c "$2" >&2
        echo "--- found ($1) ---" >&2; od -c "$1" >&2
        e2e_fail "$(basename "$1") differs from the expected bytes"
    }
}
