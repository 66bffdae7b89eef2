# Turns CHANGELOG.md (Keep a Changelog) into an RPM %changelog: one entry
# per released version, newest first as in the file, one item per bullet,
# wrapped to 78 columns.
#
#   awk -v packager='NAME <ADDRESS>' -v release=N -f THIS CHANGELOG.md
function flush_item(   n, words, i, line) {
	if (item == "")
		return
	gsub(/%/, "%%", item)
	n = split(section ": " item, words, " ")
	line = "-"
	for (i = 1; i <= n; i++) {
		if (length(line) + 1 + length(words[i]) > 78) {
			print line
			line = " "
		}
		line = line " " words[i]
	}
	print line
	item = ""
}
function flush_entry() {
	flush_item()
	version = ""
}
/^## \[[0-9]/ {
	flush_entry()
	version = $2
	gsub(/[\[\]]/, "", version)
	cmd = "date -u -d '" $4 "' '+%a %b %d %Y'"
	cmd | getline day
	close(cmd)
	if (entries++)
		print ""
	print "* " day " " packager " - " version "-" release
	next
}
/^## / { flush_entry(); next }
/^### / { flush_item(); section = $2; next }
version != "" && /^- / { flush_item(); item = substr($0, 3); next }
version != "" && /^  [^ ]/ { sub(/^ +/, ""); item = item " " $0; next }
END { flush_entry() }
