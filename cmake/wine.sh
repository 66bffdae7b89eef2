#!/bin/sh
# Runs a Windows program under Wine with the settings the tests rely on: a
# prefix of the build's own (made quietly on first use, so that its
# messages never reach a test's standard error), no debug chatter, and a
# UTF-8 locale, by which Wine decodes its arguments.
#
#   wine.sh PROGRAM.exe [ARG...]
: "${WINEPREFIX:=$(cd "$(dirname "$0")/.." && pwd)/build/wine}"
export WINEPREFIX
export WINEDEBUG=-all LC_ALL=C.UTF-8
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
	mkdir -p "$WINEPREFIX"
	"$wine" wineboot.exe >/dev/null 2>&1
fi
exec "$wine" "$@"
