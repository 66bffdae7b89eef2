# shellcheck shell=bash
# The release, one artefact a line, for .ci/run, tools/dist.sh and
# tests/dist_check.sh to source: a new target is a line here (and its
# preset).  Each line: the preset that builds it, its program there, the
# emulator that program runs under on Linux x86-64 (- for none), the target
# that makes the artefact in the preset's build, and the artefact.
release_version=$(sed -n 's/^project(xorfile VERSION \([^ ]*\).*/\1/p' \
	"$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt")
# shellcheck disable=SC2034 # used by the scripts that source this one
release_targets=(
	"release xorfile     -             deb            xorfile_${release_version}_amd64.deb"
	"release xorfile     -             rpm            xorfile-${release_version}-1.x86_64.rpm"
	"release xorfile     -             source_tarball xorfile-${release_version}.tar.gz"
	"static  xorfile     -             static_archive xorfile-${release_version}-linux-x86_64.tar.gz"
	"arm64   xorfile     qemu-aarch64  static_archive xorfile-${release_version}-linux-arm64.tar.gz"
	"armhf   xorfile     qemu-arm      static_archive xorfile-${release_version}-linux-armhf.tar.gz"
	"i386    xorfile     qemu-i386     static_archive xorfile-${release_version}-linux-i386.tar.gz"
	"s390x   xorfile     qemu-s390x    static_archive xorfile-${release_version}-linux-s390x.tar.gz"
	"windows xorfile.exe cmake/wine.sh zip            xorfile-${release_version}-win64.zip"
)
