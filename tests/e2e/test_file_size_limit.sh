#!/usr/bin/env bash
# Under a file-size limit, defining 1000 areas and then adding more stop
# at the first status record past the limit with "DW" on the error screen;
# the program goes on, and the definition counts exactly the areas whose
# status records are on the disk.
source "$(dirname "$0")/lib.sh"
e2e_begin file_size_limit
{ printf '"TOWNS.","","02","01","HEADING","03"\r\n'; e2e_eof_fill 90; } >"$E2E_WORK/QUORIL"
e2e_start "$E2E_WORK" "ulimit -f 20"
e2e_wait_text "(MAX=1000)"
answers=(
    "1000:INPUT MINIMUM X VALUE >>>"
    "0:INPUT MAXIMUM X VALUE >>>"
    "100:INPUT MINIMUM Y VALUE >>>"
    "0:INPUT MAXIMUM Y VALUE >>>"
    "100:F1- Save"
)
for answer in "${answers[@]}"; do
    e2e_keys -l "${answer%%:*}"
    e2e_keys Enter
    e2e_wait_text "${answer#*:}"
done
e2e_keys F1
e2e_answer "WHAT NAME SHOULD THE POLYGONS BE CALLED?" "COUNTY"
e2e_wait_text "ZQ41 ERROR >DW"

# The definition counts the areas stored; J names the first one refused.
count="$(perl -ne 'print $1 if /^0,(\d+),0,100,0,100\r$/' "$E2E_WORK/TOWNS.DBD")"
[ -n "$count" ] || e2e_fail "the definition does not read back: $(od -c "$E2E_WORK/TOWNS.DBD" | head -3)"
[ "$count" -gt 100 ] && [ "$count" -lt 1000 ] || e2e_fail "the definition counts $count areas"
e2e_screen | grep -qF "J=  $((count + 1)) " || e2e_fail "J is not area $((count + 1))"

expected="$E2E_WORK/expected"
mkdir "$expected"
{ printf '0,%s,0,100,0,100\r\n' "$count"; e2e_eof_fill $((128 - 16 - ${#count})); } >"$expected/TOWNS.DBD"
{
    printf '%-68s\r\n' '"COUNTY","0"'
    for ((k = 1; k <= count; k++)); do printf '%-68s\r\n' '"COUNTY","0",0,100,0,100'; done
} >"$expected/TOWNS.REC"
check_files() {
    e2e_expect_bytes "$E2E_WORK/TOWNS.DBD" "$expected/TOWNS.DBD"
    # The status file holds the title and the counted areas whole, and not
    # the record after them.
    head -c $(((count + 1) * 70)) "$E2E_WORK/TOWNS.REC" >"$E2E_WORK/stored.REC"
    e2e_expect_bytes "$E2E_WORK/stored.REC" "$expected/TOWNS.REC"
    [ "$(stat -c %s "$E2E_WORK/TOWNS.REC")" -lt $(((count + 2) * 70)) ] || e2e_fail "a record past the count is whole"
}
check_files

# Enter at "?" goes on to the menu; adding areas up to 1000 fails at the first.
e2e_keys Enter
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_pick_option 8
e2e_answer "HOW MANY ADDITIONAL POLYGONS TO ADD?" "$((1000 - count))"
e2e_wait_text "ZQ41 ERROR >DW"
e2e_screen | grep -qF "J=  $((count + 1)) " || e2e_fail "J is not area $((count + 1)) when adding"
check_files

e2e_keys Enter
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_keys Up
e2e_wait_attr 18 20 4/7
e2e_keys Enter
e2e_expect_restored 0

# The commands that run without the terminal take the limit as a full disk
# too: an export whose file would pass it and an import whose database would
# fail with status 1, not by the limit's signal, and leave nothing behind.
gis="$E2E_WORK/gis"
mkdir "$gis"
cp "$E2E_ROOT"/demo/* "$gis/"
(cd "$gis" && "$KESTRAN_BIN" export "$gis/all.geojson" --all >/dev/null) || e2e_fail "the export without a limit failed"
before="$(ls -A "$gis")"
(cd "$gis" && ulimit -f 1 && exec "$KESTRAN_BIN" export "$gis/cut.geojson" >/dev/null 2>"$E2E_WORK/export.err")
status=$?
[ "$status" = 1 ] || e2e_fail "the export under the limit ended with status $status: $(cat "$E2E_WORK/export.err")"
grep -qF "kestran export: cannot finish '$gis/cut.geojson'" "$E2E_WORK/export.err" \
    || e2e_fail "the export did not say why: $(cat "$E2E_WORK/export.err")"
(cd "$gis" && ulimit -f 1 && exec "$KESTRAN_BIN" import "$gis/all.geojson" --replace >/dev/null 2>"$E2E_WORK/import.err")
status=$?
[ "$status" = 1 ] || e2e_fail "the import under the limit ended with status $status: $(cat "$E2E_WORK/import.err")"
[ "$(ls -A "$gis")" = "$before" ] || e2e_fail "files were left or lost: $(ls -A "$gis")"
for file in QUORIL VALLEY.DBD VALLEY.REC VALLEY.GEO; do e2e_expect_bytes "$gis/$file" "$E2E_ROOT/demo/$file"; done
