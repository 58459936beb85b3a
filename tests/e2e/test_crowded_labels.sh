#!/usr/bin/env bash
# A crowded map drawn by the real binary: a hundred small squares in rows of
# twenty, imported from GeoJSON. On the terminal the areas' numbers would run
# together ("1213"); a number that would cover another is left out and the
# bottom row says how many were. The same map into an SVG file is a page
# whose labels are counted.
source "$(dirname "$0")/lib.sh"
e2e_begin crowded_labels
mkdir "$E2E_WORK/grid"
{
    printf '{"type":"FeatureCollection","features":['
    for ((k = 0; k < 100; k++)); do
        x=$((k % 20)) y=$((k / 20))
        [ "$k" -gt 0 ] && printf ','
        printf '{"type":"Feature","properties":{"name":"S%d"},"geometry":{"type":"Polygon","coordinates":[[[%d,%d],[%d,%d],[%d,%d],[%d,%d],[%d,%d]]]}}' \
            "$k" "$x" "$y" "$((x + 1))" "$y" "$((x + 1))" "$((y + 1))" "$x" "$((y + 1))" "$x" "$y"
    done
    printf ']}\n'
} >"$E2E_WORK/grid.geojson"
out="$(cd "$E2E_WORK/grid" && "$KESTRAN_BIN" import ../grid.geojson --database GRID.)" || e2e_fail "import failed: $out"

e2e_start "$E2E_WORK/grid"
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_pick_option 2
e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 1"
# DISPLAY POLYGONS, all areas, on the terminal.
e2e_pick_option 3
e2e_answer "SPECIFY ALL OR CR FOR GROUP(A/CR)?" "A"
e2e_wait_text "LABELS LEFT OUT (THEY WOULD COVER OR TOUCH OTHERS)"
shown="$(e2e_row 24)"
left_out="${shown%% LABELS LEFT OUT*}"
[[ "$left_out" =~ ^[0-9]+$ ]] && [ "$left_out" -gt 0 ] && [ "$left_out" -lt 100 ] \
    || e2e_fail "the bottom row said: $shown"
# The numbers drawn below the title (row 1) stand apart: none runs into
# another.
drawn="$(e2e_screen | sed -n '3,24p' | grep -oE '[0-9]+' | wc -l)"
[ "$drawn" -eq $((100 - left_out)) ] || e2e_fail "$drawn numbers drawn, $left_out said to be left out"
e2e_screen | sed -n '3,24p' | grep -qE '[0-9]{4}' && e2e_fail "numbers ran together"
e2e_keys Space
e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 1"

# The same on the SVG device: the file is written whole.
e2e_pick_option 8
e2e_answer "ENTER THE DEVICE NUMBER TO USE" "02"
e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 2"
e2e_pick_option 3
e2e_answer "SPECIFY ALL OR CR FOR GROUP(A/CR)?" "A"
e2e_wait_text "PLOT0001.SVG WRITTEN"
e2e_keys Space
e2e_wait_text "POLYGON EDITOR-GRAPHICS DRAWING TO 2"
grep -q '^</svg>' "$E2E_WORK/grid/PLOT0001.SVG" || e2e_fail "the drawing file is not complete"
e2e_pick_option 10
e2e_expect_restored 0
