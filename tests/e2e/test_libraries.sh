#!/usr/bin/env bash
# The interactive program's libraries: its dynamic section names ncursesw,
# tinfo and libc (with the loader) and nothing else, and what the loader maps
# for it is those alone (no maths library, no C++ library, no GIS code).
source "$(dirname "$0")/lib.sh"
e2e_begin libraries

if ! command -v readelf >/dev/null; then
    echo "SKIP libraries: readelf (binutils) is not installed"
    exit 0
fi
# The loader (ld-linux-ARCH) and the kernel's vDSO are in every program.
ours() { grep -v -e '^ld-linux' -e '^linux-vdso' | sort | tr '\n' ' '; }
needed="$(readelf -d "$KESTRAN_BIN" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | ours)"
[ "$needed" = "libc.so.6 libncursesw.so.6 libtinfo.so.6 " ] \
    || e2e_fail "the dynamic section names: $needed"

# The loader's own list of what it maps (ldd's), without running the program.
loaded="$(LD_TRACE_LOADED_OBJECTS=1 "$KESTRAN_BIN" | awk '{print $1}' | sed 's|.*/||' | ours)"
[ "$loaded" = "libc.so.6 libncursesw.so.6 libtinfo.so.6 " ] \
    || e2e_fail "the loader maps: $loaded"
exit 0
