#!/usr/bin/env bash
# Times xorfile against plain copies of the same file.
#
#   bench/compare.sh [SIZE_MIB [ROUNDS]]      (defaults: 1024 and 5)
#
# Builds the bench preset, makes a random file of SIZE_MIB in $TMPDIR (or
# /tmp), reads it once into the page cache, then runs cat, dd bs=1M,
# xorfile and a per-byte getc/putc build of the same transform, in turn
# for ROUNDS rounds (every other round in the reverse order), each writing
# to /dev/null, to a file, and in the middle of a pipeline
# (cat FILE | COMMAND | cat >/dev/null, xorfile as a filter on
# /dev/stdin and /dev/stdout).  Prints
# medians: wall time (bash's clock, microseconds), MB/s, the ratios to cat and to dd writing the same
# way, CPU time and peak resident memory; then xorfile's peak memory on a
# 64 MiB file and on the big one.  Needs GNU time (/usr/bin/time).
set -euo pipefail

size_mib=${1:-1024}
rounds=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench

[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
xorfile=$build/xorfile
bytewise=$build/bench/xorfile_bytewise

tmp=$(mktemp -d "${TMPDIR:-/tmp}/xorfile-compare.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
in=$tmp/in
out=$tmp/out
head -c "$((size_mib << 20))" /dev/urandom >"$in"
cat "$in" >/dev/null
key='0123456789abcdef'

# Each command as one process, so that time(1) sees exactly its figures;
# every file-writing run truncates the same existing output file.
# shellcheck disable=SC2016 # each is a script for sh -c, which expands its own arguments
declare -A cmd=(
	[cat:null]='exec cat "$1" >/dev/null'
	[cat:file]='exec cat "$1" >"$2"'
	[dd:null]='exec dd if="$1" of=/dev/null bs=1M status=none'
	[dd:file]='exec dd if="$1" of="$2" bs=1M status=none'
	[xorfile:null]='exec "$3" "$5" "$1" /dev/null'
	[xorfile:file]='exec "$3" "$5" "$1" "$2"'
	[bytewise:null]='exec "$4" "$5" "$1" /dev/null'
	[bytewise:file]='exec "$4" "$5" "$1" "$2"'
	[cat:pipe]='cat "$1" | cat | cat >/dev/null'
	[dd:pipe]='cat "$1" | dd bs=1M status=none | cat >/dev/null'
	[xorfile:pipe]='cat "$1" | "$3" "$5" /dev/stdin /dev/stdout | cat >/dev/null'
	[bytewise:pipe]='cat "$1" | "$4" "$5" /dev/stdin /dev/stdout | cat >/dev/null'
)
names=(cat dd xorfile bytewise)
targets=(null file pipe)

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A wall user sys rss
cat "$in" >"$out"
for ((r = 1; r <= rounds; r++)); do
	# Whichever runs first in a round measures a little slower here.
	order=("${names[@]}")
	((r % 2)) || order=(bytewise xorfile dd cat)
	for n in "${order[@]}"; do
		for t in "${targets[@]}"; do
			t0=$EPOCHREALTIME
			/usr/bin/time -f '%U %S %M' -o "$tmp/t" \
				sh -c "${cmd[$n:$t]}" sh "$in" "$out" "$xorfile" "$bytewise" "$key"
			t1=$EPOCHREALTIME
			e=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
			read -r u s m <"$tmp/t"
			wall[$n:$t]+="$e "
			user[$n:$t]+="$u "
			sys[$n:$t]+="$s "
			rss[$n:$t]+="$m "
		done
	done
done

med() { tr ' ' '\n' <<<"$1" | grep . | median; }

echo "xorfile vs copying: $size_mib MiB, $rounds rounds, medians; $(date -u '+%Y-%m-%d'), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo
echo "| command | output | wall s | MB/s | vs cat | vs dd | user s | sys s | peak RSS KiB |"
echo "| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |"
for t in "${targets[@]}"; do
	cat_w=$(med "${wall[cat:$t]}")
	dd_w=$(med "${wall[dd:$t]}")
	for n in "${names[@]}"; do
		w=$(med "${wall[$n:$t]}")
		u=$(med "${user[$n:$t]}")
		s=$(med "${sys[$n:$t]}")
		m=$(med "${rss[$n:$t]}")
		dest=$t
		[ "$t" = null ] && dest=/dev/null
		awk -v n="$n" -v d="$dest" -v w="$w" -v c="$cat_w" -v dd="$dd_w" \
			-v u="$u" -v s="$s" -v m="$m" -v mib="$size_mib" 'BEGIN {
			mbs = (w > 0) ? mib * 1048576 / 1e6 / w : 0
			printf "| %s | %s | %.3f | %.0f | %.2f | %.2f | %.2f | %.2f | %d |\n",
				n, d, w, mbs, (c > 0) ? w / c : 0, (dd > 0) ? w / dd : 0, u, s, m
		}'
	done
done

cpu_x=$(awk -v u="$(med "${user[xorfile:null]}")" -v s="$(med "${sys[xorfile:null]}")" 'BEGIN { print u + s }')
cpu_b=$(awk -v u="$(med "${user[bytewise:null]}")" -v s="$(med "${sys[bytewise:null]}")" 'BEGIN { print u + s }')
echo
awk -v x="$cpu_x" -v b="$cpu_b" 'BEGIN { printf "CPU time to /dev/null: xorfile %.2f s, per-byte loop %.2f s (%.1fx less)\n", x, b, (x > 0) ? b / x : 0 }'

small=$tmp/small
head -c $((64 << 20)) /dev/urandom >"$small"
/usr/bin/time -f '%M' -o "$tmp/m64" "$xorfile" "$key" "$small" /dev/null
/usr/bin/time -f '%M' -o "$tmp/mbig" "$xorfile" "$key" "$in" /dev/null
echo "xorfile peak RSS: $(cat "$tmp/m64") KiB for 64 MiB, $(cat "$tmp/mbig") KiB for $size_mib MiB"
