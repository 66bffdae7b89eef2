#!/usr/bin/env bash
# Checks the archive a static build leaves, xorfile-<version>-linux-<arch>
# .tar.gz: what it holds, one folder of its own name; a program that needs
# nothing from the system (no interpreter; a foreign one runs under qemu
# with no sysroot) and round-trips a file.  tests/dist_check.sh builds it
# again from scratch and compares.
#
#   static_check.sh PRESET [EMULATOR]      (the build in build/PRESET)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=$1
emulator=${2-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Made again here, so that it carries this commit's date (the archive's
# dates are SOURCE_DATE_EPOCH, by default the last commit's).
rm -f "$root/build/$preset"/xorfile-*-linux-*.tar.gz
cmake --build "$root/build/$preset" --target static_archive >/dev/null
archive=$(ls "$root/build/$preset"/xorfile-*-linux-*.tar.gz)
name=$(basename "$archive" .tar.gz)
echo "built $name.tar.gz"
tar tzvf "$archive"
mkdir "$tmp/x"
tar xzf "$archive" -C "$tmp/x"
diff <(printf "$name/%s\n" CHANGELOG.md LICENSE README.md xorfile xorfile.1) \
	<(cd "$tmp/x" && find . -type f | sed 's|^\./||' | sort)
cmp "$root/LICENSE" "$tmp/x/$name/LICENSE"
version=${name#xorfile-}
grep -qx ".Os xorfile ${version%%-linux-*}" "$tmp/x/$name/xorfile.1"

bin=$tmp/x/$name/xorfile
kind=$(file -b "$bin")
echo "xorfile: $kind"
case $kind in
*static-pie\ linked* | *statically\ linked*) ;;
*) echo "not statically linked" >&2; exit 1 ;;
esac
# Taken whole: under pipefail, grep -q stopping early could kill readelf
# and turn a found interpreter into none.
headers=$(LC_ALL=C readelf -lW "$bin")
if grep -q INTERP <<<"$headers"; then
	echo "it asks for a program interpreter" >&2
	exit 1
fi

# A foreign program under qemu with no sysroot: it needs nothing installed.
"$root/tests/round_trip.sh" 'static pass' 1234567 ${emulator:+"$emulator"} "$bin"
