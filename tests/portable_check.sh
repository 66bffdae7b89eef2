#!/usr/bin/env bash
# What a system other than Linux meets, checked here: the default build
# without GoogleTest configures, builds and installs the program, saying
# that the tests are off, and so does the README's release route; and the
# release build with a linker that refuses -z (as macOS's does)
# configures, builds and installs without RELRO.
#
#   portable_check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Every line of a configure's output, kept whole so that grep reads it all.
configure() { # LOG ARGS...
	local log=$1
	shift
	cmake "$@" >"$log"
	cat "$log"
}

# Installs the build in BUILD into a prefix of its own and runs what it
# installed.
install_and_run() { # BUILD
	cmake --install "$1" --prefix "$1-prefix"
	[ -f "$1-prefix/share/man/man1/xorfile.1" ]
	tests/round_trip.sh 'pass phrase' 1234567 "$1-prefix/bin/xorfile"
}

configure "$tmp/no-gtest.log" -S . -B "$tmp/no-gtest" \
	-DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
grep -q 'GoogleTest not found: the tests are off' "$tmp/no-gtest.log"
cmake --build "$tmp/no-gtest"
if [ -e "$tmp/no-gtest/tests/xor_copy_test" ] || [ -e "$tmp/no-gtest/fuzz/xor_fuzz_replay" ]; then
	echo "a test program was built without GoogleTest" >&2
	exit 1
fi
listed=$(ctest --test-dir "$tmp/no-gtest" -N)
if ! grep -q 'Total Tests: 0' <<<"$listed"; then
	printf 'a test was registered without GoogleTest:\n%s\n' "$listed" >&2
	exit 1
fi
install_and_run "$tmp/no-gtest"

# The README's route for the program alone, the release preset's configure
# and build, needs no GoogleTest either.
route=$(grep -m1 -o 'cmake --preset release && cmake --build --preset release' README.md)
[ -n "$route" ]
configure "$tmp/release-no-gtest.log" --preset release -B "$tmp/release-no-gtest" \
	-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
grep -q 'GoogleTest not found: the tests are off' "$tmp/release-no-gtest.log"
cmake --build "$tmp/release-no-gtest"
install_and_run "$tmp/release-no-gtest"

# GCC looks for its linker first in the -B directory.
mkdir "$tmp/bin"
cat >"$tmp/bin/ld" <<'LD'
#!/bin/sh
for arg; do
	case $arg in -z | -z*)
		echo "ld: unknown option: $arg" >&2
		exit 1
		;;
	esac
done
exec ld "$@"
LD
chmod +x "$tmp/bin/ld"
if g++ -B"$tmp/bin/" -Wl,-z,now -x c++ - -o "$tmp/probe" <<<'int main() {}' 2>/dev/null; then
	echo "the stand-in linker took -z" >&2
	exit 1
fi
configure "$tmp/no-z.log" --preset release -B "$tmp/no-z" \
	-DXORFILE_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS="-B$tmp/bin/"
grep -q 'The linker takes no -z relro: linking without RELRO' "$tmp/no-z.log"
cmake --build "$tmp/no-z"
if readelf -d "$tmp/no-z/xorfile" | grep -q BIND_NOW; then
	echo "linked with -z now after all" >&2
	exit 1
fi
install_and_run "$tmp/no-z"
echo "portable builds: ok"
