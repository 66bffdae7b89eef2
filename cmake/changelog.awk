# Turns CHANGELOG.md (Keep a Changelog) into a distribution's changelog: one
# entry per released version, newest first as in the file, one item per
# bullet, wrapped to 78 columns.
#
#   awk -v format=debian -v package=NAME -v maintainer='NAME <ADDRESS>' \
#       -f THIS CHANGELOG.md
#   awk -v format=rpm -v maintainer='NAME <ADDRESS>' -v release=N \
#       -f THIS CHANGELOG.md
function flush_item(   n, words, i, line, first, more) {
	if (item == "")
		return
	# rpm expands macros in its changelog.
	if (format == "rpm")
		gsub(/%/, "%%", item)
	first = format == "rpm" ? "-" : "  *"
	more = format == "rpm" ? " " : "   "
	n = split(section ": " item, words, " ")
	line = first
	for (i = 1; i <= n; i++) {
		if (length(line) + 1 + length(words[i]) > 78) {
			print line
			line = more
		}
		line = line " " words[i]
	}
	print line
	item = ""
}
function flush_entry(   cmd, stamp) {
	flush_item()
	if (version == "")
		return
	if (format == "debian") {
		# Keep a Changelog gives days; Debian wants each entry later
		# than the one before it.  Entries of one day take its last
		# minutes, the newest last.
		cmd = "date -u -R -d '" date " 23:59 UTC " (entries - 1) " minutes ago'"
		cmd | getline stamp
		close(cmd)
		print ""
		print " -- " maintainer "  " stamp
	}
	version = ""
}
/^## \[[0-9]/ {
	flush_entry()
	version = $2
	gsub(/[\[\]]/, "", version)
	date = $4
	if (entries++)
		print ""
	if (format == "rpm") {
		cmd = "date -u -d '" date "' '+%a %b %d %Y'"
		cmd | getline day
		close(cmd)
		print "* " day " " maintainer " - " version "-" release
	} else {
		print package " (" version ") unstable; urgency=medium"
		print ""
	}
	next
}
/^## / { flush_entry(); next }
/^### / { flush_item(); section = $2; next }
version != "" && /^- / { flush_item(); item = substr($0, 3); next }
version != "" && /^  [^ ]/ { sub(/^ +/, ""); item = item " " $0; next }
END { flush_entry() }
