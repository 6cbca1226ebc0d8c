#!/bin/sh
# Writes the linker's symbol order for the shipped application library: the functions the
# static initialisers call (the provider families' factories and the managers of the lambdas
# they store) go first, together, rather than one in each corner of the code.
#   startup-order.sh <nm> <output file> <object files...>
set -eu
nm=$1
out=$2
shift 2
for object in "$@"; do
    case $object in
        *.o) "$nm" --defined-only --format=just-symbols "$object" ;;
    esac
done \
    | grep -E '6family|_M_manager.*\$_' | LC_ALL=C sort -u > "$out.tmp"
mv "$out.tmp" "$out"
