#!/usr/bin/env bash
# The GIS commands of the real binary beside what another user plants: in a
# folder anyone may write to (mode 1777), an unprivileged user prepares links
# to the victim's own Shapefile and FIFOs at the names an export once wrote
# under and at OUT; the victim's export touches none of it, and a FIFO never
# keeps a command waiting. check stays bounded on a file far longer than its
# database allows, under a limit on the memory it may take; an import whose
# new files the umask makes read-only says so.
source "$(dirname "$0")/lib.sh"
e2e_begin gis_planted
chmod 755 "$E2E_WORK"
shared="$E2E_WORK/shared"
victim="$E2E_WORK/victim"
mkdir "$shared" "$victim"
cp "$E2E_ROOT"/demo/* "$shared/"
chmod 1777 "$shared"
(cd "$shared" && "$KESTRAN_BIN" export "$victim/keep.shp" >/dev/null) || e2e_fail "the victim's Shapefile was not made"
victim_files="$(cd "$victim" && md5sum *)"

# The export runs with the process id the links were planted for.
out="$(cd "$shared" && sh -c '
    as() { setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }
    as ln -s "$1/keep.shp" ".kestran-export-$$.shp" && as ln -s "$1" ".kestran-export-$$.geojson" \
        && as mkfifo ".kestran-export-$$.fgb" && exec "$2" export out.shp' sh "$victim" "$KESTRAN_BIN")" \
    || e2e_fail "export beside planted links failed: $out"
[ "$out" = "exported 5 areas of VALLEY. to out.shp (ESRI Shapefile)" ] || e2e_fail "export said: $out"
[ "$(cd "$victim" && md5sum *)" = "$victim_files" ] || e2e_fail "the victim's Shapefile changed"
[ "$(find "$shared" -maxdepth 1 -name '.kestran-export-*' | wc -l)" = 3 ] || e2e_fail "the planted names changed"
[ -s "$shared/out.dbf" ] || e2e_fail "no out.dbf beside out.shp"

# A FIFO at OUT: refused with --overwrite and without, the command ending
# of itself; and were it to wait all the same, SIGTERM ends it.
e2e_as_nobody mkfifo "$shared/pipe.geojson"
for overwrite in "" --overwrite; do
    (cd "$shared" && exec "$KESTRAN_BIN" export pipe.geojson $overwrite >/dev/null 2>"$E2E_WORK/err") &
    pid=$!
    if ! e2e_holds_within e2e_process_ended "$pid"; then
        kill -TERM "$pid"
        e2e_holds_within e2e_process_ended "$pid" || { kill -KILL "$pid"; e2e_fail "SIGTERM did not end an export onto a FIFO"; }
        e2e_fail "an export onto a FIFO waited (ended by SIGTERM)"
    fi
    wait "$pid" && e2e_fail "an export onto a FIFO succeeded"
    grep -qE "'pipe.geojson' (exists already|is a FIFO)" "$E2E_WORK/err" || e2e_fail "the FIFO refusal said: $(cat "$E2E_WORK/err")"
done
[ -p "$shared/pipe.geojson" ] || e2e_fail "the FIFO at OUT is gone"

# check: a FIFO as a database file is told, not waited on; a sparse 8 GB
# geometry file is told from its length under a 2 GB limit on memory.
mkdir "$E2E_WORK/checked"
cp "$E2E_ROOT"/demo/* "$E2E_WORK/checked/"
rm "$E2E_WORK/checked/VALLEY.GEO"
mkfifo "$E2E_WORK/checked/VALLEY.GEO"
out="$(cd "$E2E_WORK/checked" && timeout "$E2E_TIMEOUT" "$KESTRAN_BIN" check)"
[ $? -eq 1 ] || e2e_fail "check of a FIFO did not end with status 1"
[ "$out" = $'VALLEY.GEO: cannot be read: it is a FIFO, not a file\nVALLEY.: 1 problem' ] || e2e_fail "check said: $out"
rm "$E2E_WORK/checked/VALLEY.GEO"
cp "$E2E_ROOT/demo/VALLEY.GEO" "$E2E_WORK/checked/"
truncate -s 8G "$E2E_WORK/checked/VALLEY.GEO"
out="$(cd "$E2E_WORK/checked" && ulimit -v 2000000 && timeout "$E2E_TIMEOUT" "$KESTRAN_BIN" check)"
[ $? -eq 1 ] || e2e_fail "check of an 8 GB file did not end with status 1"
[ "$out" = $'VALLEY.GEO: is 8589934592 bytes long, longer than the 9728 bytes its definition allows\nVALLEY.: 1 problem' ] \
    || e2e_fail "check of an 8 GB file said: $out"
# An import by a user whose umask makes new files read-only: the record
# layer cannot write the second record of a file it made, and the error
# says so rather than blaming a full disk.
mkdir "$E2E_WORK/readonly"
chown nobody:nogroup "$E2E_WORK/readonly"
# (Written beside and copied in: export refuses a folder of another user's.)
(cd "$shared" && "$KESTRAN_BIN" export "$E2E_WORK/v.geojson" >/dev/null) || e2e_fail "no layer to import"
cp "$E2E_WORK/v.geojson" "$E2E_WORK/readonly/" && chown nobody:nogroup "$E2E_WORK/readonly/v.geojson"
# The unprivileged user runs copies of the programs from a folder it can
# reach, wherever the build tree lies (a clone in a private folder included).
mkdir "$E2E_WORK/bin" && cp "$KESTRAN_BIN" "$(dirname "$KESTRAN_BIN")/kestran-gis" "$E2E_WORK/bin/" \
    || e2e_fail "cannot copy the programs"
err="$(cd "$E2E_WORK/readonly" && e2e_as_nobody \
    sh -c 'umask 277 && exec "$1" import v.geojson --database RO.' sh "$E2E_WORK/bin/kestran" 2>&1 >/dev/null)"
[ $? -eq 1 ] || e2e_fail "an import with read-only new files did not fail"
case "$err" in
"kestran import: cannot write the new database: RO."*" is made read-only (the umask takes the owner's write permission away), so it cannot be written (DW)") ;;
*) e2e_fail "an import with read-only new files said: $err" ;;
esac
[ -z "$(ls -A "$E2E_WORK/readonly" | grep -v '^v.geojson$')" ] || e2e_fail "the failed import left: $(ls -A "$E2E_WORK/readonly")"
exit 0
