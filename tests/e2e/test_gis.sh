#!/usr/bin/env bash
# The GIS subcommands of the real binary: a round trip of the demo database
# through a GeoPackage, check on the result and on a damaged copy, the
# usage, a run in a real terminal that leaves its modes as they were, a
# kestran without its GIS program, and the installation.
source "$(dirname "$0")/lib.sh"
e2e_begin gis
cp -r "$E2E_ROOT/demo" "$E2E_WORK/demo"
mkdir "$E2E_WORK/copy"

out="$(cd "$E2E_WORK/demo" && "$KESTRAN_BIN" export ../valley.gpkg)" || e2e_fail "export failed"
[ "$out" = "exported 5 areas of VALLEY. to ../valley.gpkg (GPKG)" ] || e2e_fail "export said: $out"
out="$(cd "$E2E_WORK/copy" && "$KESTRAN_BIN" import ../valley.gpkg --database COPY.)" || e2e_fail "import failed"
[ "$out" = "imported 5 areas into COPY. from layer VALLEY: 0 simplified, 0 parts dropped, 0 holes dropped, 0 features skipped; the layer has no CRS; settings file QUORIL made, with the device list ASSIGN.SYS" ] \
    || e2e_fail "import said: $out"
cmp -s "$E2E_WORK/copy/COPY.GEO" "$E2E_WORK/demo/VALLEY.GEO" || e2e_fail "the imported geometry differs from the demo's"
out="$(cd "$E2E_WORK/copy" && "$KESTRAN_BIN" check)" || e2e_fail "check of the import failed: $out"
[ "$out" = "COPY.: sound (5 areas, 5 polygons)" ] || e2e_fail "check said: $out"

# A second import is refused and changes nothing.
before="$(cd "$E2E_WORK/copy" && md5sum *)"
err="$(cd "$E2E_WORK/copy" && "$KESTRAN_BIN" import ../valley.gpkg 2>&1 >/dev/null)"
[ $? -eq 1 ] || e2e_fail "a second import did not fail with status 1"
[ "$err" = "kestran import: the database COPY. exists already (COPY.DBD); add --replace to replace it" ] \
    || e2e_fail "a second import said: $err"
[ "$(cd "$E2E_WORK/copy" && md5sum *)" = "$before" ] || e2e_fail "the refused import changed the folder"

# A damaged node count: one line, status 1.
printf '1,99' | dd of="$E2E_WORK/copy/COPY.GEO" bs=1 conv=notrunc status=none
out="$(cd "$E2E_WORK/copy" && "$KESTRAN_BIN" check)"
[ $? -eq 1 ] || e2e_fail "check of a damaged database did not fail with status 1"
[ "$out" = $'COPY.GEO: area 1: the node count 99 is above 72\nCOPY.: 1 problem' ] || e2e_fail "check said: $out"

# The usage lists the subcommands; each has its own help; a bad option is status 2.
"$KESTRAN_BIN" --help | grep -q "^       kestran import SRC" || e2e_fail "--help does not list import"
"$KESTRAN_BIN" export --help | grep -q "^usage: kestran export OUT" || e2e_fail "export --help"
"$KESTRAN_BIN" check --frobnicate 2>/dev/null
[ $? -eq 2 ] || e2e_fail "a bad option is not status 2"

# In a real terminal: the output as printed, the terminal modes untouched.
e2e_new_session e2e -x 80 -y 25 -c "$E2E_WORK/demo" \
    "sh -c 'stty -a | tr \" \" \"\\n\" | grep -E \"^-?(icanon|echo|isig)\$\" | tr \"\\n\" \" \" >../modes.before; \"$KESTRAN_BIN\" check; echo E2E-EXIT:\$?; stty -a | tr \" \" \"\\n\" | grep -E \"^-?(icanon|echo|isig)\$\" | tr \"\\n\" \" \" >../modes.after; exec sleep 86400'"
e2e_wait_text "E2E-EXIT:0"
e2e_expect_row 0 "VALLEY.: sound (6 areas, 5 polygons)"
e2e_expect_row 1 "E2E-EXIT:0"
# The modes after are written once stty has run, after the status shows.
modes_written() {
    local words=()
    read -r -a words <"$E2E_WORK/modes.after" 2>/dev/null  # one line without its end
    [ "${#words[@]}" -ge 3 ]
}
e2e_until "the terminal modes after the command were not written" modes_written
cmp -s "$E2E_WORK/modes.before" "$E2E_WORK/modes.after" || e2e_fail "the terminal modes changed"

# Without its GIS program beside it or installed, a GIS command says so and
# fails; the interactive program's own subcommands still work.
mkdir "$E2E_WORK/alone"
cp "$KESTRAN_BIN" "$E2E_WORK/alone/kestran"
err="$(cd "$E2E_WORK/demo" && "$E2E_WORK/alone/kestran" check 2>&1 >/dev/null)"
[ $? -eq 1 ] || e2e_fail "a GIS command without its program did not fail with status 1"
[ "$err" = "kestran check: the GIS commands are not installed: no kestran-gis in $E2E_WORK/alone or $E2E_WORK/libexec/kestran" ] \
    || e2e_fail "a GIS command without its program said: $err"
"$E2E_WORK/alone/kestran" --version | grep -q '^kestran ' || e2e_fail "--version without the GIS program"

# Installed like a Linux tool by make install: the binary, the GIS program
# and the manual page under a prefix, and the GIS commands run from there.
build="$(cd "$(dirname "$KESTRAN_BIN")" && pwd)"
make -s -C "$E2E_ROOT" install BUILD="$build" PREFIX="$E2E_WORK/prefix" >/dev/null || e2e_fail "make install failed"
[ -x "$E2E_WORK/prefix/bin/kestran" ] || e2e_fail "no bin/kestran under the prefix"
[ -x "$E2E_WORK/prefix/libexec/kestran/kestran-gis" ] || e2e_fail "no libexec/kestran/kestran-gis under the prefix"
[ -n "$(find "$E2E_WORK/prefix" -path '*/kestran/kestran-draw.so')" ] || e2e_fail "no drawing module under the prefix"
[ -f "$E2E_WORK/prefix/share/man/man1/kestran.1" ] || e2e_fail "no manual page under the prefix"
out="$(cd "$E2E_WORK/demo" && "$E2E_WORK/prefix/bin/kestran" check)" || e2e_fail "the installed check failed: $out"
[ "$out" = "VALLEY.: sound (6 areas, 5 polygons)" ] || e2e_fail "the installed check said: $out"
out="$(cd "$E2E_WORK/demo" && "$E2E_WORK/prefix/bin/kestran" export ../installed.geojson)" \
    || e2e_fail "the installed export failed: $out"
[ "$out" = "exported 5 areas of VALLEY. to ../installed.geojson (GeoJSON)" ] || e2e_fail "the installed export said: $out"
exit 0
