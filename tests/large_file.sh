#!/usr/bin/env bash
# A regular file past 4 GiB, where a 32-bit offset or count would give
# out: a sparse input with noise across the 4 GiB mark and at its end,
# enciphered to a regular file and to /dev/null.  Under qemu-user the
# command's own open flags are checked as well: a 64-bit kernel forces
# large-file support on the emulator, so a program built without it
# would pass the run here and fail on a 32-bit system.
#
#   large_file.sh XORFILE [EMULATOR...]
set -euo pipefail
xorfile=$1
shift
# In memory where there is room: 4 GiB written to a shared disk can take
# longer than the command itself.
shm=
if [ "$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')" -gt $((6 << 20)) ] 2>/dev/null; then
	shm=/dev/shm
fi
tmp=$(mktemp -d -p "${shm:-${TMPDIR:-/tmp}}")
trap 'rm -rf "$tmp"' EXIT

size=$(((4 << 30) + (1 << 20) + 4321))
key=k3y # 2^32 mod 3 = 1: a position counted in 32 bits shows
truncate -s "$size" "$tmp/in"
head -c 8192 /dev/urandom >"$tmp/mark"
head -c 3000 /dev/urandom >"$tmp/end"
head -c 4096 /dev/zero >"$tmp/zeros"
dd if="$tmp/mark" of="$tmp/in" bs=8192 seek=$(((4 << 30) - 4096)) \
	oflag=seek_bytes conv=notrunc status=none
dd if="$tmp/end" of="$tmp/in" bs=3000 seek=$((size - 3000)) \
	oflag=seek_bytes conv=notrunc status=none

# The output at OFFSET against the model for the input stretch in FILE
# that stands there: byte i XOR key[i mod 3].
check() { # FILE OFFSET
	cmp <(perl -e 'local $/; my $d = <STDIN>; my ($k, $o) = @ARGV;
		my $s = substr($k x (length($d) / 3 + 2), $o % 3, length $d);
		print $d ^ $s' "$key" "$2" <"$1") \
		<(tail -c +$(($2 + 1)) "$tmp/out" | head -c "$(stat -c %s "$1")")
}

start=$SECONDS
"$@" "$xorfile" "$key" "$tmp/in" "$tmp/out"
echo "to a file: status 0 in $((SECONDS - start)) s"
[ "$(stat -c %s "$tmp/out")" = "$size" ]
check "$tmp/mark" $(((4 << 30) - 4096))
check "$tmp/end" $((size - 3000))
# A stretch of the hole: the key itself, in phase.
check "$tmp/zeros" $((3 << 30))
echo "$size bytes, the same length out; the bytes across 4 GiB and at the end right"
rm "$tmp/out"

start=$SECONDS
"$@" "$xorfile" "$key" "$tmp/in" /dev/null
echo "to /dev/null: status 0 in $((SECONDS - start)) s"

case $(basename "${1-}") in
qemu-*)
	echo x >"$tmp/small"
	"$@" -strace "$xorfile" "$key" "$tmp/small" "$tmp/small.out" \
		2>"$tmp/trace"
	grep -E 'open(at)?\(' "$tmp/trace" | grep -F "$tmp/small" | tee "$tmp/opens"
	[ "$(grep -c . "$tmp/opens")" = 2 ]
	if grep -v O_LARGEFILE "$tmp/opens"; then
		echo "opened without O_LARGEFILE" >&2
		exit 1
	fi
	echo "both files opened with O_LARGEFILE"
	;;
esac
