#!/bin/sh
# The cases of the runs before that did not run, each with its reason
# (written by skip_log.cpp), or that every case ran; each record is then
# cleared for the next run.
#
#   skipped.sh LOG [NAME=LOG...]    the first log, then each named one
set -eu
said=0
for arg; do
	case $arg in
	*=*) name=${arg%%=*} log=${arg#*=} ;;
	*) name="" log=$arg ;;
	esac
	[ -s "$log" ] || continue
	count=$(sort -u "$log" | wc -l)
	echo "$count case(s)${name:+ $name} did not run here, each with why:"
	sort -u "$log" | sed 's/^/  /'
	rm -f "$log"
	said=1
done
if [ "$said" -eq 0 ]; then
	echo "No case of the runs before was skipped."
fi
