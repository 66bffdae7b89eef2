#!/usr/bin/env bash
# A file enciphered on one system deciphers on every other: the Linux
# x86-64, Linux arm64 (under qemu-user) and Windows x86-64 (under Wine)
# builds must give byte-identical output for the same plaintext and
# password, and each must undo the others' work.
#
#   cross_systems.sh NATIVE_XORFILE ARM64_XORFILE WINDOWS_XORFILE_EXE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
native=$1 arm64=$2 windows=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

run() {
	case $1 in
	native) "$native" "${@:2}" ;;
	arm64) qemu-aarch64 -L /usr/aarch64-linux-gnu "$arm64" "${@:2}" ;;
	windows) "$here/../cmake/wine.sh" "$windows" "${@:2}" ;;
	esac
}

# Every byte value, then noise over several blocks and a tail.
{
	for i in $(seq 0 255); do printf "\\$(printf %03o "$i")"; done
	head -c $((3 * 512 * 1024 + 777)) /dev/urandom
} >"$tmp/plain"
password='Grüße, Ελλάδα 中文 😀'
systems=(native arm64 windows)
for s in "${systems[@]}"; do
	run "$s" "$password" "$tmp/plain" "$tmp/$s.xor"
done
sha256sum "$tmp"/*.xor | sed "s|$tmp/||"
for s in "${systems[@]}"; do
	cmp "$tmp/native.xor" "$tmp/$s.xor"
done
! cmp -s "$tmp/plain" "$tmp/native.xor"

# Deciphered elsewhere: each system undoes the next one's output.
for i in 0 1 2; do
	from=${systems[i]} to=${systems[(i + 1) % 3]}
	run "$to" "$password" "$tmp/$from.xor" "$tmp/back"
	cmp "$tmp/plain" "$tmp/back"
	echo "enciphered on $from, deciphered on $to: same bytes"
done
echo "cross-system check passed"
