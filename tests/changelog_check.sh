#!/bin/sh
# A changelog entry without a real date stops the packages' changelogs,
# saying why; a good one goes through.
#
#   changelog_check.sh CHANGELOG_AWK SCRATCH_FILE
set -eu
awk_file=$1
scratch=$2
for day in 2026-02-29 16.12.2026 2026-12-16; do
	printf '## [1.0.0] - %s\n### Added\n- x\n' "$day" >"$scratch"
	if err=$(awk -v format=rpm -v maintainer=M -v release=1 -f "$awk_file" "$scratch" 2>&1 >/dev/null); then
		[ "$day" = 2026-12-16 ] || {
			echo "$day: taken"
			exit 1
		}
	else
		case $err in
		*"$day"*) ;;
		*)
			echo "$day: no reason given: $err"
			exit 1
			;;
		esac
	fi
done
echo "changelog dates: ok"
