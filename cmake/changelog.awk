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
# Days are counted here, not by date(1), whose options differ by system.
# A version without a real date YYYY-MM-DD stops the run with the reason.
function parse_day(d,   p, last) {
	if (d !~ /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/)
		return fail("version " version " has no date YYYY-MM-DD: '" d "'")
	split(d, p, "-")
	year = p[1] + 0
	month = p[2] + 0
	mday = p[3] + 0
	last = substr("312831303130313130313031", 2 * month - 1, 2) + 0
	if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))
		last = 29
	if (month < 1 || month > 12 || mday < 1 || mday > last)
		return fail("version " version " has no such date: " d)
	# Sakamoto's rule; 0 is Sunday.
	y = month < 3 ? year - 1 : year
	wday = (y + int(y / 4) - int(y / 100) + int(y / 400) + \
		substr("032503514624", month, 1) + mday) % 7
	return 1
}
function fail(why) {
	printf "changelog.awk: %s:%d: %s\n", FILENAME, FNR, why > "/dev/stderr"
	failed = 1
	exit 1
}
function day_name() { return substr("SunMonTueWedThuFriSat", 3 * wday + 1, 3) }
function month_name() {
	return substr("JanFebMarAprMayJunJulAugSepOctNovDec", 3 * month - 2, 3)
}
function flush_entry(   minute) {
	flush_item()
	if (version == "")
		return
	if (format == "debian") {
		# Keep a Changelog gives days; Debian wants each entry later
		# than the one before it.  Entries of one day take its last
		# minutes, the newest last.
		minute = 23 * 60 + 59 - (entries - 1)
		print ""
		printf " -- %s  %s, %02d %s %04d %02d:%02d:00 +0000\n", \
			maintainer, day_name(), mday, month_name(), year, \
			int(minute / 60), minute % 60
	}
	version = ""
}
/^## \[[0-9]/ {
	flush_entry()
	version = $2
	gsub(/[\[\]]/, "", version)
	parse_day($4)
	if (entries++)
		print ""
	if (format == "rpm") {
		printf "* %s %s %02d %04d %s - %s-%s\n", day_name(), \
			month_name(), mday, year, maintainer, version, release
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
END {
	if (!failed)
		flush_entry()
}
