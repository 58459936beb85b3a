#!/usr/bin/env bash
# The GIS subcommands of the real binary: a round trip of the demo database
# through a GeoPackage, check on the result and on a damaged copy, the
# usage, a run in a real terminal that leaves its modes as they were, and
# the installation.
source "$(dirname "$0")/lib.sh"
e2e_begin gis
cp -r "$E2E_ROOT/demo" "$E2E_WORK/demo"
mkdir "$E2E_WORK/copy"

out="$(cd "$E2E_WORK/demo" && "$KESTRAN_BIN" export ../valley.gpkg)" || e2e_fail "export failed"
[ "$out" = "exported 5 areas of VALLEY. to ../valley.gpkg (GPKG)" ] || e2e_fail "export said: $out"
out="$(cd "$E2E_WORK/copy" && "$KESTRAN_BIN" import ../valley.gpkg --database COPY.)" || e2e_fail "import failed"
[ "$out" = "imported 5 areas into COPY. from layer VALLEY: 0 simplified, 0 parts dropped, 0 holes dropped, 0 features skipped; settings file QUORIL made" ] \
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
cmp -s "$E2E_WORK/modes.before" "$E2E_WORK/modes.after" || e2e_fail "the terminal modes changed"

# Installed like a Linux tool: the binary and its manual page under a prefix.
cmake --install "$(dirname "$KESTRAN_BIN")" --prefix "$E2E_WORK/prefix" >/dev/null || e2e_fail "cmake --install failed"
[ -x "$E2E_WORK/prefix/bin/kestran" ] || e2e_fail "no bin/kestran under the prefix"
[ -f "$E2E_WORK/prefix/share/man/man1/kestran.1" ] || e2e_fail "no manual page under the prefix"
exit 0
