#!/bin/sh
# What the suite reaches of src/, from GCC's coverage data.
#
#   coverage.sh zero BUILD          before the suite: every counter empty
#   coverage.sh report BUILD SOURCE GCOV [--lines] FILE...
#                                   after it: a summary of FILE... (paths
#                                   under SOURCE) for lines and branches,
#                                   failing unless every line and branch is
#                                   reached or marked with its reason (with
#                                   --lines, every line; the branches are
#                                   shown)
#
# A line no test on a Linux machine can reach carries a marker and, after
# a colon, the reason in words:
#     code;  // GCOVR_EXCL_LINE: why
# (GCOVR_EXCL_BR_LINE leaves the line counted and only its branches out;
# GCOVR_EXCL_START: why ... GCOVR_EXCL_STOP for a block.)
set -eu
what=$1 build=$2

case $what in
zero)
	# The suite runs the command as another user too: an empty data file
	# that anyone may write is one the run adds to, where a missing one
	# would be created by whoever runs first and refused to the others.
	find "$build" -name '*.gcda' -exec rm -f {} +
	# CMake's own probe of the compiler is no part of the program.
	find "$build" -name '*.gcno' ! -path '*/CMakeFiles/[0-9]*' |
		while read -r note; do
			data=${note%.gcno}.gcda
			: >"$data"
			chmod 0666 "$data"
		done
	echo "coverage counters emptied under $build"
	;;
report)
	source=$3 gcov=$4
	shift 4
	branches=--fail-under-branch
	if [ "${1-}" = --lines ]; then
		branches=""
		shift
	fi
	if ! command -v gcovr >/dev/null 2>&1; then
		echo "gcovr not found: install gcovr for the coverage report" >&2
		exit 1
	fi
	# What no run wrote to (a test program not run here) is no data.
	find "$build" -name '*.gcda' -empty -exec rm -f {} +
	filters=""
	for file in "$@"; do
		filters="$filters --filter $source/$file"
	done
	# Every marker says why.
	bare=$(cd "$source" && grep -nE 'GCOVR_EXCL_(LINE|BR_LINE|START|BR_START)' "$@" |
		grep -vE 'GCOVR_EXCL_(LINE|BR_LINE|START|BR_START): [^ ]') || true
	if [ -n "$bare" ]; then
		printf 'a coverage marker without its reason:\n%s\n' "$bare" >&2
		exit 1
	fi
	# Branches the compiler adds for exceptions and for what it proves
	# unreachable are no branches of the program.
	# gcov reads the counters once, into a record the tables are read
	# from.
	data=$build/coverage.json
	# shellcheck disable=SC2086 # one word per filter option
	gcovr --root "$source" --object-directory "$build" \
		--gcov-executable "$gcov" $filters \
		--exclude-directories ".*/CMakeFiles/[0-9][^/]*$" \
		--exclude-unreachable-branches --exclude-throw-branches \
		--json "$data" "$build"
	gcovr --root "$source" --add-tracefile "$data"
	status=0
	gcovr --root "$source" --add-tracefile "$data" --branches \
		--fail-under-line 100 ${branches:+"$branches" 100} || status=$?
	if [ "$status" -ne 0 ]; then
		echo "coverage: a line or branch above is neither reached nor" \
			"marked with its reason (gcovr status $status)" >&2
		exit 1
	fi
	echo "coverage: every line${branches:+ and branch} of the files above reached or marked"
	;;
*)
	echo "usage: coverage.sh zero BUILD | report BUILD SOURCE GCOV [--lines] FILE..." >&2
	exit 2
	;;
esac
