#!/bin/sh
# The manual page renders without a warning from groff.
#
#   man_check.sh GROFF PAGE
set -eu
out=$("$1" -mandoc -ww -Tutf8 -z "$2" 2>&1)
if [ -n "$out" ]; then
	printf '%s\n' "$out"
	exit 1
fi
echo "manual page: no warnings"
