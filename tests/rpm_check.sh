#!/usr/bin/env bash
# Builds the RPM from a configured, hardened build tree and checks it as a
# distribution would: rpmlint clean but for what tests/rpmlint.toml filters,
# with its reasons; installed with rpm itself into a scratch root, where the
# command round-trips a file and its manual page reads; removed again,
# leaving no file behind.  tests/dist_check.sh builds it again from
# scratch and compares.
#
#   rpm_check.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

rm -f "$build"/xorfile-*.rpm
cmake --build "$build" --target rpm >/dev/null
rpm=$(ls "$build"/xorfile-*.rpm)
version=$(rpm -qp --qf '%{VERSION}' "$rpm")
echo "built $(basename "$rpm")"
rpm -qip "$rpm"
echo "--- requires, as rpmbuild found them"
rpm -qp --requires "$rpm"
rpm -qlp "$rpm" | tee "$tmp/contents"
for f in /usr/bin/xorfile /usr/share/man/man1/xorfile.1.gz \
	/usr/share/licenses/xorfile/LICENSE /usr/share/doc/xorfile/README.md \
	/usr/share/doc/xorfile/CHANGELOG.md; do
	grep -qx "$f" "$tmp/contents" || { echo "missing $f" >&2; exit 1; }
done
# Each output taken whole: a reader that stops early would kill rpm with
# SIGPIPE, which pipefail counts as a failure.
flags=$(rpm -qp --qf '[%{FILEFLAGS:fflags} %{FILENAMES}\n]' "$rpm")
grep -qx 'l /usr/share/licenses/xorfile/LICENSE' <<<"$flags"
changelog=$(rpm -qp --changelog "$rpm")
[[ ${changelog%%$'\n'*} == *" - $version-"* ]]
echo "licence marked %license; the changelog's newest entry is $version"

echo "--- rpmlint"
rpmlint -c "$root/tests/rpmlint.toml" "$rpm" | tee "$tmp/rpmlint"
grep -q ' 0 errors, 0 warnings' "$tmp/rpmlint"

echo "--- installed into a scratch root"
# The scratch root's database has no C library in it to satisfy the
# requirements; the program runs on this machine's.
scratch=$tmp/root
rpm --root "$scratch" --initdb
rpm --root "$scratch" -i --nodeps "$rpm"
rpm --root "$scratch" -q xorfile
bin=$scratch/usr/bin/xorfile
"$root/tests/round_trip.sh" 'rpm pass' 1234567 "$bin"
page=$(gzip -dc "$scratch/usr/share/man/man1/xorfile.1.gz")
grep -qx ".Os xorfile $version" <<<"$page"
shown=$(groff -mandoc -Tutf8 2>/dev/null <<<"$page")
grep -q 'encipher or decipher a file by XOR' <<<"$shown"
echo "its manual page reads"
rpm --root "$scratch" -e xorfile
# Only rpm's own database stays (Debian's rpm keeps it under ~/.rpmdb).
db=$scratch$(rpm --eval '%{_dbpath}')
left=$(find "$scratch" -path "$db" -prune -o ! -type d -print)
if [ -n "$left" ]; then
	echo "rpm -e left files behind:" >&2
	echo "$left" >&2
	exit 1
fi
echo "removed with rpm -e: no file left"
