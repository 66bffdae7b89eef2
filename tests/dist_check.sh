#!/usr/bin/env bash
# Runs tools/dist.sh, which builds every artefact from scratch, and checks
# what it gathers: every artefact of the release and a SHA256SUMS that
# sha256sum -c accepts; then that each artefact is byte for byte the one
# the other checks built from this commit in build/PRESET, another
# directory: two builds from scratch, the same SHA256SUMS.
#
#   dist_check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/dist.sh
version=$(sed -n 's/^project(xorfile VERSION \([^ ]*\).*/\1/p' CMakeLists.txt)

want=("xorfile_${version}_amd64.deb" "xorfile-$version-1.x86_64.rpm"
	"xorfile-$version.tar.gz" "xorfile-$version-win64.zip")
for arch in x86_64 arm64 armhf i386 s390x; do
	want+=("xorfile-$version-linux-$arch.tar.gz")
done
diff <(printf '%s\n' "${want[@]}" SHA256SUMS | sort) \
	<(find dist -mindepth 1 -printf '%P\n' | sort)
(cd dist && sha256sum -c SHA256SUMS)

for name in "${want[@]}"; do
	built=$(find build -path build/dist -prune -o -name "$name" -print)
	if [ -z "$built" ]; then
		echo "no build of $name outside build/dist to compare with" >&2
		exit 1
	fi
	while read -r b; do
		cmp "dist/$name" "$b"
		echo "the same bytes as $b"
	done <<<"$built"
done
