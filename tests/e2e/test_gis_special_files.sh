#!/usr/bin/env bash
# The real binary beside special files: the import's report onto a device
# node and onto a FIFO is written in place and the node stays what it was;
# a settings or database file linked to /dev/zero, and a VRT whose source is
# a FIFO, end each command of itself within the bound, never spinning or
# waiting for good.
source "$(dirname "$0")/lib.sh"
e2e_begin gis_special_files
work="$E2E_WORK/work"
mkdir "$work"
cp "$E2E_ROOT"/demo/* "$work/"
(cd "$work" && "$KESTRAN_BIN" export "$E2E_WORK/layer.gpkg" >/dev/null) || e2e_fail "no layer to import"

# A report onto a node of /dev/null's numbers, made as root, and onto a FIFO
# that a reader empties.
if [ "$(id -u)" = 0 ]; then
    mknod "$E2E_WORK/null" c 1 3 || e2e_fail "cannot make a device node"
    out="$(cd "$work" && timeout "$E2E_TIMEOUT" "$KESTRAN_BIN" import "$E2E_WORK/layer.gpkg" --database NEW. \
        --report "$E2E_WORK/null" 2>&1)" || e2e_fail "the import with a report onto a device failed: $out"
    [ -c "$E2E_WORK/null" ] || e2e_fail "the device node is no longer a character device"
    [ "$(stat -c %t,%T "$E2E_WORK/null")" = 1,3 ] || e2e_fail "the device node changed its numbers"
fi
mkfifo "$E2E_WORK/report.fifo"
cat "$E2E_WORK/report.fifo" >"$E2E_WORK/read" &
reader=$!
out="$(cd "$work" && timeout "$E2E_TIMEOUT" "$KESTRAN_BIN" import "$E2E_WORK/layer.gpkg" --database FIFO. \
    --report "$E2E_WORK/report.fifo" 2>&1)" || e2e_fail "the import with a report onto a FIFO failed: $out"
wait "$reader"
[ -p "$E2E_WORK/report.fifo" ] || e2e_fail "the FIFO is no longer a FIFO"
head -c 16 "$E2E_WORK/read" | grep -q "^import of layer" || e2e_fail "the reader got: $(head -c 80 "$E2E_WORK/read")"
[ -z "$(find "$E2E_WORK" -name '.kestran-*')" ] || e2e_fail "a private folder was left: $(find "$E2E_WORK" -name '.kestran-*')"

# QUORIL and a database file linked to /dev/zero: each command ends of
# itself, refusing the file.
mv "$work/QUORIL" "$E2E_WORK/QUORIL.kept"
ln -s /dev/zero "$work/QUORIL"
for command in check "export $E2E_WORK/out.gpkg" "import $E2E_WORK/layer.gpkg --replace"; do
    err="$(cd "$work" && timeout "$E2E_TIMEOUT" "$KESTRAN_BIN" $command 2>&1 >/dev/null)"
    status=$?
    [ "$status" = 1 ] || e2e_fail "$command with QUORIL linked to /dev/zero ended with $status"
    case "$err" in
    *"the settings file QUORIL cannot be read: it is a device, not a file"*) ;;
    *) e2e_fail "$command with QUORIL linked to /dev/zero said: $err" ;;
    esac
done
rm "$work/QUORIL"
mv "$E2E_WORK/QUORIL.kept" "$work/QUORIL"
rm "$work/VALLEY.GEO"
ln -s /dev/zero "$work/VALLEY.GEO"
out="$(cd "$work" && timeout "$E2E_TIMEOUT" "$KESTRAN_BIN" check)"
[ $? -eq 1 ] || e2e_fail "check of a database file linked to /dev/zero did not end with status 1"
[ "$out" = $'VALLEY.GEO: cannot be read: it is a device, not a file\nVALLEY.: 1 problem' ] || e2e_fail "check said: $out"

# A VRT whose source is a FIFO no one writes: the import names it and ends.
mkfifo "$E2E_WORK/pipe"
printf '<OGRVRTDataSource><OGRVRTLayer name="v"><SrcDataSource>%s</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>' \
    "$E2E_WORK/pipe" >"$E2E_WORK/fifo.vrt"
err="$(cd "$work" && timeout "$E2E_TIMEOUT" "$KESTRAN_BIN" import "$E2E_WORK/fifo.vrt" --database VRT. 2>&1)"
[ $? -eq 1 ] || e2e_fail "the import of a VRT over a FIFO did not end with status 1"
[ "$err" = "kestran import: cannot read '$E2E_WORK/fifo.vrt': GDAL waited more than 2 seconds on '$E2E_WORK/pipe', a FIFO or a device, and was stopped; nothing was imported" ] \
    || e2e_fail "the import of a VRT over a FIFO said: $err"
exit 0
