#!/bin/sh
# Runs a Windows program under Wine with the settings the tests rely on: a
# prefix of the build's own (made quietly on first use, so that its
# messages never reach a test's standard error), no debug chatter, and a
# UTF-8 locale, by which Wine decodes its arguments.
#
#   wine.sh PROGRAM.exe [ARG...]
#   wine.sh --start     make the prefix and keep a wineserver running
#   wine.sh --stop      end that wineserver
: "${WINEPREFIX:=$(cd "$(dirname "$0")/.." && pwd)/build/wine}"
export WINEPREFIX
# XORFILE_WINEDEBUG lets a test ask for Wine's traces of its own.
export WINEDEBUG="${XORFILE_WINEDEBUG:--all}" LC_ALL=C.UTF-8
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
	mkdir -p "$WINEPREFIX"
	"$wine" wineboot.exe >/dev/null 2>&1
fi
# Wine's own services start with the first program and keep its standard
# streams; started here, they hold /dev/null instead of a test's pipes,
# which would otherwise never see their end while the server stays.
case ${1-} in
--start)
	"$server" -p
	exec "$wine" wineboot.exe </dev/null >/dev/null 2>&1
	;;
--stop) exec "$server" -k ;;
esac
exec "$wine" "$@"
