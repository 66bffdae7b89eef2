#!/usr/bin/env bash
# A file enciphered on one system deciphers on every other: every build,
# native or run through its emulator (qemu-user, Wine), must give
# byte-identical output for the same plaintext and password, and each must
# undo the next one's work.
#
#   cross_systems.sh 'COMMAND' ...
# Each COMMAND runs one build, its emulator first where it has one, e.g.
#   cross_systems.sh build/release/xorfile 'qemu-s390x build/s390x/xorfile' \
#           'cmake/wine.sh build/windows/xorfile.exe'
# and is named in messages by the folder of its program.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

commands=("$@")
names=()
for c in "${commands[@]}"; do
	program=${c##* }
	names+=("$(basename "$(dirname "$program")")")
done
run() { # INDEX ARGS...
	local -a command
	read -r -a command <<<"${commands[$1]}"
	"${command[@]}" "${@:2}"
}

# Every byte value, then noise over several blocks and a tail.
{
	for i in $(seq 0 255); do printf '%b' "\\x$(printf %02x "$i")"; done
	head -c $((3 * 512 * 1024 + 777)) /dev/urandom
} >"$tmp/plain"
password='Grüße, Ελλάδα 中文 😀'
n=${#commands[@]}
for ((i = 0; i < n; i++)); do
	run "$i" "$password" "$tmp/plain" "$tmp/$i.xor"
	echo "$(sha256sum <"$tmp/$i.xor" | cut -c1-64)  ${names[i]}"
	cmp "$tmp/0.xor" "$tmp/$i.xor"
done
if cmp -s "$tmp/plain" "$tmp/0.xor"; then
	echo "the enciphered file is the plain one unchanged" >&2
	exit 1
fi

# Deciphered elsewhere: each system undoes the next one's output.
for ((i = 0; i < n; i++)); do
	j=$(((i + 1) % n))
	run "$j" "$password" "$tmp/$i.xor" "$tmp/back"
	cmp "$tmp/plain" "$tmp/back"
	echo "enciphered on ${names[i]}, deciphered on ${names[j]}: same bytes"
done
echo "cross-system check passed: ${names[*]}"
