#!/usr/bin/env bash
# Builds the source tarball from a configured build tree (the commit
# checked out), checks that it holds exactly the files git tracks, then unpacks it into a scratch folder
# and runs the README's test command there.
#
#   source_check.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

rm -f "$build"/xorfile-*.tar.gz
cmake --build "$build" --target source_tarball >/dev/null
tarball=$(ls "$build"/xorfile-*.tar.gz)
name=$(basename "$tarball" .tar.gz)
echo "built $name.tar.gz: $(tar tzf "$tarball" | grep -vc '/$') files"
diff <(git -C "$root" ls-files | sort) \
	<(tar tzf "$tarball" | grep -v '/$' | sed "s|^$name/||" | sort)
echo "it holds exactly the tracked files"

mkdir "$tmp/src"
tar xzf "$tarball" -C "$tmp/src"
cd "$tmp/src/$name"
test_command=$(grep -m1 -- '--workflow --preset dev' README.md | sed 's/ *#.*//')
echo "running the README's test command there: $test_command"
$test_command
