#!/usr/bin/env bash
# Streams more than 4 GiB through the command from a pipe to a pipe and
# checks the output against checksums made without it; nothing is stored.
#
#   large_stream.sh XORFILE [BYTES]      (default 5 GiB)
# Not pipefail: yes(1) and the noise loop end by SIGPIPE by design; each
# xorfile's own status is checked through PIPESTATUS.
set -eu
# The peak memory comes from GNU time; without it the test skips (77).
if [ ! -x /usr/bin/time ]; then
	echo "skipped: /usr/bin/time is not installed (Debian: time)"
	exit 77
fi
xorfile=$1
size=${2:-$((5 << 30))}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Zeros in give the key repeated; yes(1) repeats "k3y!\n" independently.
key=$'k3y!\n'
want=$(yes 'k3y!' | head -c "$size" | sha256sum)
got=$(head -c "$size" /dev/zero |
	/usr/bin/time -f %M -o "$tmp/rss_big" "$xorfile" "$key" /dev/stdin /dev/stdout |
	sha256sum
	exit "${PIPESTATUS[1]}")
echo "zeros, $size bytes: want $want, got $got"
[ "$want" = "$got" ]

# Data that is not periodic: enciphered and deciphered in one pipeline,
# the same bytes must come out.
seed=$tmp/seed
head -c $(((16 << 20) + 7)) /dev/urandom >"$seed"
noise() { while cat "$seed"; do :; done | head -c "$size"; }
want=$(noise | sha256sum)
got=$(noise | "$xorfile" 'p@ss' /dev/stdin /dev/stdout |
	"$xorfile" 'p@ss' /dev/stdin /dev/stdout | sha256sum
	s=("${PIPESTATUS[@]}")
	exit $((s[1] | s[2])))
echo "round trip, $size bytes: want $want, got $got"
[ "$want" = "$got" ]

head -c $((1 << 20)) /dev/zero |
	/usr/bin/time -f %M -o "$tmp/rss_small" "$xorfile" "$key" /dev/stdin /dev/null
big=$(cat "$tmp/rss_big")
small=$(cat "$tmp/rss_small")
echo "peak RSS: $small KiB for 1 MiB, $big KiB for $size bytes"
[ $((big - small)) -le 1024 ] && [ $((small - big)) -le 1024 ]
