#!/usr/bin/env bash
# Builds the Windows zip from a built windows tree, checks what it holds
# (the program with its version resource and manifest) and runs the
# unpacked xorfile.exe under Wine for a round trip.
#
#   zip_check.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

rm -f "$build"/xorfile-*-win64.zip
cmake --build "$build" --target zip >/dev/null
zip=$(ls "$build"/xorfile-*-win64.zip)
name=$(basename "$zip" .zip)
echo "built $name.zip"
mkdir "$tmp/x"
(cd "$tmp/x" && cmake -E tar xf "$zip")
(cd "$tmp/x" && find . -type f | sort) | tee "$tmp/contents"
diff <(printf "./$name/%s\n" CHANGELOG.md LICENSE README.md xorfile.exe) \
	"$tmp/contents"
cmp "$root/LICENSE" "$tmp/x/$name/LICENSE"

exe=$tmp/x/$name/xorfile.exe
# Its version resource and manifest, read back through Windows' own calls.
XORFILE_EXE=$exe "$root/cmake/wine.sh" "$build/tests/windows_test.exe" \
	--gtest_filter='Resources.*' --gtest_brief=1
"$root/tests/round_trip.sh" 'zip pass ✓' 777777 "$root/cmake/wine.sh" "$exe"
