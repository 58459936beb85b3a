#!/usr/bin/env bash
# A first save of area 6 under a file-size limit just past the geometry
# file's end (ulimit -f, as a quota running out): the slot's write is refused
# part way, the error screen says "DW", and the database is afterwards byte
# for byte as it was, number text in forms the program never writes
# included; the slot begun is cut off again and check finds the database
# sound.
source "$(dirname "$0")/lib.sh"
e2e_begin save_full_disk
cp "$E2E_ROOT"/demo/* "$E2E_WORK"/
{ printf '5,+6,0,1E3,0.0,800\r\n'; e2e_eof_fill 108; } >"$E2E_WORK/VALLEY.DBD"
[ "$(stat -c %s "$E2E_WORK/VALLEY.GEO")" = 8064 ] || e2e_fail "the demo's geometry file is not 8064 bytes"
before="$E2E_WORK/before"
mkdir "$before"
cp "$E2E_WORK"/VALLEY.* "$before/"
# 16 blocks of 512 bytes (the shell of e2e_start counts so): 8192 bytes, 128
# past the end, so that the first write of the slot reaches the disk in part.
e2e_start "$E2E_WORK" "ulimit -f 16"
e2e_create_polygon 6 3
e2e_digitise "300 200" "700 250" "500 600"
e2e_draw_regular "LAKESIDE"
e2e_keys -l "S"
e2e_keys Enter
e2e_wait_text "ERROR >DW"
for file in VALLEY.DBD VALLEY.REC VALLEY.GEO; do e2e_expect_bytes "$E2E_WORK/$file" "$before/$file"; done
(cd "$E2E_WORK" && "$KESTRAN_BIN" check >"$E2E_WORK/check.out" 2>&1) || e2e_fail "check: $(cat "$E2E_WORK/check.out")"
grep -qxF "VALLEY.: sound (6 areas, 5 polygons)" "$E2E_WORK/check.out" || e2e_fail "check: $(cat "$E2E_WORK/check.out")"
