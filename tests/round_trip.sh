#!/usr/bin/env bash
# Enciphers SIZE random bytes with a built xorfile and deciphers them
# again: the enciphered file must differ from the plain one, and the
# deciphered one be it byte for byte.  COMMAND is the program, with an
# emulator or Wine before it where it needs one.
#
#   round_trip.sh PASSWORD SIZE COMMAND...
set -euo pipefail
password=$1
size=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

head -c "$size" /dev/urandom >"$tmp/plain"
"$@" "$password" "$tmp/plain" "$tmp/secret"
"$@" "$password" "$tmp/secret" "$tmp/back"
if cmp -s "$tmp/plain" "$tmp/secret"; then
	echo "the enciphered file is the plain one unchanged" >&2
	exit 1
fi
cmp "$tmp/plain" "$tmp/back"
echo "round trip of $size bytes: ok"
