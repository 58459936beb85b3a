#!/usr/bin/env bash
# The heavy libraries stay out of the interactive program: it links neither
# GDAL, GEOS, PROJ nor the cairo stack. The file devices draw through the
# drawing module loaded when one opens; a program without it beside it or
# installed fails to open the SVG device ("GE" on the error screen), makes
# no file and goes on at the menu.
source "$(dirname "$0")/lib.sh"
e2e_begin drawing_module
libraries="$(ldd "$KESTRAN_BIN")" || e2e_fail "ldd failed on $KESTRAN_BIN"
if grep -E 'lib(gdal|geos|proj|cairo|pixman|fontconfig|freetype|png)' <<<"$libraries"; then
    e2e_fail "kestran loads a library only the GIS commands or the file devices use"
fi
build="$(dirname "$KESTRAN_BIN")"
ldd "$build/kestran-draw.so" | grep -q libcairo || e2e_fail "the drawing module does not load cairo"
ldd "$build/kestran-gis" | grep -q libgdal || e2e_fail "kestran-gis does not load GDAL"

cp "$E2E_ROOT"/demo/* "$E2E_WORK/"
e2e_program_alone
[ -e "$E2E_WORK/bin/kestran-draw.so" ] && e2e_fail "a drawing module stands beside the copy"
e2e_start "$E2E_WORK"
e2e_editor_on_svg
e2e_pick_option 3
e2e_wait_text "SPECIFY ALL OR CR FOR GROUP(A/CR)?"
e2e_keys Enter
e2e_wait_text "ENTER S OR L"
e2e_keys Enter
e2e_answer "ENTER THE STARTING # AND ENDING #" "1,3"
e2e_wait_text "ZQ41 ERROR >GE"
e2e_expect_row 0 "SORRY, BUT AN ERROR HAS OCCURED"
[ -e "$E2E_WORK/PLOT0001.SVG" ] && e2e_fail "a drawing file was made without the drawing module"
e2e_wait_text "?"
e2e_keys Enter
e2e_wait_text "GEOGRAPHIC DATA MENU"
e2e_wait_attr 9 20 4/7
e2e_pick_option 10
e2e_expect_restored 0
