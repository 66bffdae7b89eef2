#!/usr/bin/env bash
# Builds every artefact of the release (tools/release.sh) from scratch and
# gathers them, with a SHA256SUMS over them, in DIST (dist/ by default).
# The builds go in WORK (build/dist/ by default), emptied first.  Every
# date inside every artefact is the last commit's and every mode is set,
# so two runs of one commit give the same bytes, whatever the umask, time
# zone, locale, home directory or path (spaces too).  It needs what
# .ci/run installs, GNU tools among them (tar --sort, touch -d @, stat -c,
# nproc): a release is made on Debian.
#
#   tools/dist.sh [WORK [DIST]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$root/build/dist}
dist=${2:-$root/dist}
cd "$root"
# shellcheck source=tools/release.sh
. tools/release.sh

# A release is a commit: what is not committed would reach the programs
# but not the source tarball.
if [ -n "$(git status --porcelain)" ]; then
	echo "dist.sh: commit or stash your changes first" >&2
	exit 1
fi
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

rm -rf "$work" "$dist"
mkdir -p "$work" "$dist"
built=" "
for line in "${release_targets[@]}"; do
	read -r preset _ _ target artefact <<<"$line"
	if [[ $built != *" $preset "* ]]; then
		echo "building $preset" >&2
		cmake --preset "$preset" -B "$work/$preset" \
			-DXORFILE_BUILD_TESTS=OFF >/dev/null
		cmake --build "$work/$preset" >/dev/null
		built+="$preset "
	fi
	cmake --build "$work/$preset" --target "$target" >/dev/null
	cp "$work/$preset/$artefact" "$dist/"
done
(cd "$dist" && sha256sum -- * >SHA256SUMS && cat SHA256SUMS)
