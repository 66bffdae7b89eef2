#!/usr/bin/env bash
# Builds the .deb from a configured, hardened build tree, under umask 077
# (its modes are its own, by hand with cpack too), and checks it as a distribution would: lintian
# clean (no error, no warning), hardening-check on the packaged binary, the
# licence and changelog where Debian keeps them, and the unpacked command
# round-tripping a file.  tests/dist_check.sh builds it again from scratch
# and compares.
#
#   deb_check.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# File dates in the package come from the last commit, so that two builds
# of one commit give the same bytes.
if [ -z "${SOURCE_DATE_EPOCH-}" ] && git -C "$root" rev-parse 2>/dev/null; then
	SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH-}

rm -f "$build"/xorfile_*_*.deb
(umask 077 && cmake --build "$build" --target deb >/dev/null)
deb=$(ls "$build"/xorfile_*_*.deb)
version=$(dpkg-deb -f "$deb" Version)
echo "built $(basename "$deb")"
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Architecture|Maintainer|Depends|Section|Priority|Description):'
dpkg-deb -c "$deb" | awk '{ print $1, $NF }' | tee "$tmp/listing"
awk '{ print $2 }' "$tmp/listing" >"$tmp/contents"
# Packed by hand under umask 077, the .deb must still list the same modes.
(umask 077 && cd "$build" && cpack -G DEB -B "$tmp/by-hand" >/dev/null)
diff "$tmp/listing" <(dpkg-deb -c "$tmp"/by-hand/xorfile_*.deb | awk '{ print $1, $NF }')
echo "the same modes from cpack run by hand under umask 077"
for f in ./usr/bin/xorfile ./usr/share/man/man1/xorfile.1.gz \
	./usr/share/doc/xorfile/copyright ./usr/share/doc/xorfile/changelog.gz; do
	grep -qx "$f" "$tmp/contents" || { echo "missing $f" >&2; exit 1; }
done

echo "--- lintian"
lintian --allow-root --pedantic --display-info "$deb" | tee "$tmp/lintian"
if grep -E '^[EW]: ' "$tmp/lintian"; then
	echo "lintian: errors or warnings above" >&2
	exit 1
fi
echo "lintian: no error, no warning"

dpkg-deb -x "$deb" "$tmp/root"
bin=$tmp/root/usr/bin/xorfile
echo "--- hardening-check"
# Debian 12's own start files (Scrt1.o, crti.o) carry no IBT/SHSTK note, so
# no program linked here can show control-flow protection; the rest must.
hardening-check --nocfprotection "$bin"

# The licence's words, the changelog's newest entry, the manual's version.
diff <(tail -n +5 "$root/LICENSE" | grep -v '^$' | sed 's/^/ /') \
	<(grep -E '^ [^.]' "$tmp/root/usr/share/doc/xorfile/copyright")
# Each output taken whole: a reader that stops early would kill gzip with
# SIGPIPE, which pipefail counts as a failure.
changelog=$(gzip -dc "$tmp/root/usr/share/doc/xorfile/changelog.gz")
[ "${changelog%%$'\n'*}" = "xorfile ($version) unstable; urgency=medium" ]
grep -qx ".Os xorfile $version" <<<"$(gzip -dc "$tmp/root/usr/share/man/man1/xorfile.1.gz")"
echo "copyright, changelog and manual name $version"
grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$root/LICENSE")" \
	"$tmp/root/usr/share/doc/xorfile/copyright"
echo "copyright names the licence's holder"

echo "--- round trip"
"$root/tests/round_trip.sh" 'deb pass' 1234567 "$bin"
