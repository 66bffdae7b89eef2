# Turns CHANGELOG.md (Keep a Changelog) into a Debian changelog: one entry
# per released version, one item per bullet, wrapped to 78 columns.
#
#   awk -v package=NAME -v maintainer='NAME <ADDRESS>' -f THIS CHANGELOG.md
function flush_item(   n, words, i, line, out) {
	if (item == "")
		return
	n = split(section ": " item, words, " ")
	line = "  *"
	for (i = 1; i <= n; i++) {
		if (length(line) + 1 + length(words[i]) > 78) {
			print line
			line = "   "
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
	# Keep a Changelog gives days; Debian wants each entry later than the
	# one before it.  Entries of one day take its last minutes, the newest
	# last.
	cmd = "date -u -R -d '" date " 23:59 UTC " (entries - 1) " minutes ago'"
	cmd | getline stamp
	close(cmd)
	print ""
	print " -- " maintainer "  " stamp
	version = ""
}
/^## \[[0-9]/ {
	flush_entry()
	version = $2
	gsub(/[\[\]]/, "", version)
	date = $4
	if (entries++)
		print ""
	print package " (" version ") unstable; urgency=medium"
	print ""
	next
}
/^## / { flush_entry(); next }
/^### / { flush_item(); section = $2; next }
version != "" && /^- / { flush_item(); item = substr($0, 3); next }
version != "" && /^  [^ ]/ { sub(/^ +/, ""); item = item " " $0; next }
END { flush_entry() }
