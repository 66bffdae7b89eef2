#!/usr/bin/env bash
# The README's route for macOS, taken with Zig's clang against macOS's SDK
# headers and library stubs: the default configure (no GoogleTest for the
# target, so no tests) must say no CMake warning, and the build must give a
# Mach-O program of each processor.  Nothing runs it: this proves that the
# program compiles and links for macOS, not that it works there.
#
#   macos_check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v file >/dev/null 2>&1; then
	echo "macos_check.sh needs file(1), to tell a Mach-O program (install file)" >&2
	exit 1
fi
for arch in arm64 x86_64; do
	log=$(cmake --preset "macos-$arch" 2>&1)
	printf '%s\n' "$log"
	if grep -q 'CMake Warning' <<<"$log"; then
		echo "macos-$arch: the configure warned" >&2
		exit 1
	fi
	cmake --build --preset "macos-$arch"
	kind=$(file -b "build/macos-$arch/xorfile")
	echo "macos-$arch: $kind"
	case $kind in
	"Mach-O 64-bit $arch executable"*) ;;
	*)
		echo "macos-$arch: not a Mach-O $arch program" >&2
		exit 1
		;;
	esac
	if [ -n "$(find "build/macos-$arch" -name '*_test' -o -name xor_fuzz_replay)" ]; then
		echo "macos-$arch: a test program was built" >&2
		exit 1
	fi
done
echo "macOS builds: ok"
