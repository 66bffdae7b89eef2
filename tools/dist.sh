#!/usr/bin/env bash
# Builds every artefact of a release from scratch and gathers them, with a
# SHA256SUMS over them, in DIST (dist/ by default):
#
#   xorfile_VERSION_amd64.deb, xorfile-VERSION-1.x86_64.rpm,
#   xorfile-VERSION-linux-{x86_64,arm64,armhf,i386,s390x}.tar.gz,
#   xorfile-VERSION-win64.zip, xorfile-VERSION.tar.gz
#
# The builds go in WORK (build/dist/ by default), emptied first.  Every
# date inside every artefact is the last commit's, so two runs of one
# commit give the same bytes.  It needs what .ci/run installs.
#
#   tools/dist.sh [WORK [DIST]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$root/build/dist}
dist=${2:-$root/dist}
cd "$root"

# A release is a commit: what is not committed would reach the programs
# but not the source tarball.
if [ -n "$(git status --porcelain)" ]; then
	echo "dist.sh: commit or stash your changes first" >&2
	exit 1
fi
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

rm -rf "$work" "$dist"
mkdir -p "$work" "$dist"
build() { # PRESET [TARGET...]: configured and built without its tests
	local preset=$1
	shift
	echo "building $preset" >&2
	cmake --preset "$preset" -B "$work/$preset" -DXORFILE_BUILD_TESTS=OFF >/dev/null
	cmake --build "$work/$preset" -j "$(nproc)" >/dev/null
	for target in "$@"; do
		cmake --build "$work/$preset" --target "$target" >/dev/null
	done
}

build release rpm source_tarball
(cd "$work/release" && cpack -G DEB >/dev/null)
cp "$work"/release/xorfile_*.deb "$work"/release/xorfile-*.rpm \
	"$work"/release/xorfile-*.tar.gz "$dist/"
for preset in static arm64 armhf i386 s390x; do
	build "$preset"
	cp "$work/$preset"/xorfile-*-linux-*.tar.gz "$dist/"
done
build windows zip
cp "$work"/windows/xorfile-*-win64.zip "$dist/"

(cd "$dist" && sha256sum -- * >SHA256SUMS && cat SHA256SUMS)
