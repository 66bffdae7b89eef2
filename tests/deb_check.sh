#!/usr/bin/env bash
# Builds the .deb from a configured build tree, unpacks it into a scratch
# root and runs the unpacked command there: a round trip and the manual.
#
#   deb_check.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

(cd "$build" && cpack -G DEB -B "$tmp/pkg" >/dev/null)
deb=$(ls "$tmp"/pkg/xorfile_*_*.deb)
echo "built $(basename "$deb")"
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Architecture|Maintainer|Depends|Section):'
dpkg-deb -c "$deb" | awk '{ print $NF }' | tee "$tmp/contents"
grep -qx './usr/bin/xorfile' "$tmp/contents"
grep -qx './usr/share/man/man1/xorfile.1.gz' "$tmp/contents"

dpkg-deb -x "$deb" "$tmp/root"
bin=$tmp/root/usr/bin/xorfile
head -c 1234567 /dev/urandom >"$tmp/plain"
"$bin" 'deb pass' "$tmp/plain" "$tmp/secret"
"$bin" 'deb pass' "$tmp/secret" "$tmp/back"
! cmp -s "$tmp/plain" "$tmp/secret"
cmp "$tmp/plain" "$tmp/back"
gzip -dc "$tmp/root/usr/share/man/man1/xorfile.1.gz" | grep -q '^\.Nm xorfile'
echo "deb round trip ok"
