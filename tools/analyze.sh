#!/usr/bin/env bash
# The analyzers over src/: clang-tidy (checks in .clang-tidy) and cppcheck,
# each with zero findings; a finding that is no fault is silenced on its
# line with the reason.  The POSIX sources are checked as a clang build of
# this machine sees them; the Windows layer as mingw-w64's headers declare
# it, where they are installed.
#
#   tools/analyze.sh
set -euo pipefail
cd "$(dirname "$0")/.."

posix=(src/main.cpp src/xor_copy.cpp src/platform_posix.cpp)
windows=src/platform_windows.cpp

# Compile commands from a clang configuration, so that no GCC-only flag
# reaches clang-tidy; no tests are needed for them.
cmake -S . -B build/analyze -DCMAKE_CXX_COMPILER=clang++ \
	-DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DXORFILE_BUILD_TESTS=OFF >/dev/null
echo "clang-tidy: ${posix[*]}"
clang-tidy --quiet -p build/analyze "${posix[@]}"

mingw=x86_64-w64-mingw32-g++-posix
if command -v "$mingw" >/dev/null 2>&1; then
	# mingw-w64's C++ and Windows headers, without GCC's own intrinsics,
	# which clang brings itself.
	args=(--extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-std=c++17
		--extra-arg=-D_FILE_OFFSET_BITS=64)
	while read -r dir; do
		case $dir in
		*/include | */include-fixed) ;;
		*) args+=("--extra-arg=-isystem$dir") ;;
		esac
	done < <("$mingw" -E -x c++ -v - </dev/null 2>&1 |
		sed -n '/^#include <...> search starts here:/,/^End of search list./s/^ //p')
	sysroot=$("$mingw" -print-sysroot)
	args+=("--extra-arg=-isystem${sysroot:-/usr}/x86_64-w64-mingw32/include")
	echo "clang-tidy: $windows (mingw-w64's headers)"
	clang-tidy --quiet "${args[@]}" "$windows" -- -Isrc
else
	echo "clang-tidy: $windows skipped: $mingw not found (install g++-mingw-w64-x86-64)"
fi

# cppcheck sees each file as it stands, both systems' layers included.
echo "cppcheck: src/"
cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability \
	--inline-suppr --std=c++17 --language=c++ -Isrc \
	-D__linux__ --suppress=missingIncludeSystem \
	src/main.cpp src/xor_copy.cpp src/platform_posix.cpp src/platform_windows.cpp
echo "analyzers: no findings"
