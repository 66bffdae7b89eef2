#!/usr/bin/env bash
# Runs tools/dist.sh, which builds every artefact from scratch, and checks
# what it gathers: every artefact of the release (tools/release.sh) and a
# SHA256SUMS that sha256sum -c accepts; that each artefact is byte for
# byte the one the other checks built from this commit in build/PRESET;
# and that tools/dist.sh in a fresh clone, made under other conditions
# (umask 077, another time zone, locale and home, a path with a space),
# gives the same SHA256SUMS.
#
#   dist_check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=tools/release.sh
. tools/release.sh
tools/dist.sh

want=(SHA256SUMS)
for line in "${release_targets[@]}"; do
	read -r _ _ _ _ artefact <<<"$line"
	want+=("$artefact")
done
diff <(printf '%s\n' "${want[@]}" | sort) \
	<(find dist -mindepth 1 -printf '%P\n' | sort)
(cd dist && sha256sum -c SHA256SUMS)

for line in "${release_targets[@]}"; do
	read -r preset _ _ _ artefact <<<"$line"
	cmp "dist/$artefact" "build/$preset/$artefact"
	echo "the same bytes as build/$preset/$artefact"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
elsewhere="$tmp/a path with spaces/xorfile"
mkdir -p "$tmp/home" "$(dirname "$elsewhere")"
git clone -q "$root" "$elsewhere"
(
	umask 077
	cd "$elsewhere"
	env HOME="$tmp/home" TZ=Asia/Kathmandu LC_ALL=C.UTF-8 LANG=C.UTF-8 \
		tools/dist.sh >/dev/null
)
diff dist/SHA256SUMS "$elsewhere/dist/SHA256SUMS"
echo "the same bytes again from a fresh clone under umask 077, TZ," \
	"locale and HOME of their own, in a path with spaces"
