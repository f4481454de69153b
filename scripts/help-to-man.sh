#!/bin/sh
# Writes the manual page mdbfilter.1 from the program's own help: the manual
# (mdbfilter --help) and, inside its COMMANDS section, one subsection per
# command listed there (mdbfilter COMMAND --help, without the sections that
# are the same as the manual's). There is no second copy of the text to keep.
#
#   help-to-man.sh PROGRAM VERSION OUTPUT
#
# The help text's shape, which the conversion relies on:
#   - a heading starts in column 0 (NAME, SYNOPSIS, OPTIONS, ...);
#   - the body is indented by 4; an option (a line of the body that starts
#     with -) has its description indented by 8 under it;
#   - a body line whose first column (at most 12 characters) is followed by
#     two or more blanks is an entry of a table (a format, a command, an exit
#     status), continued by the lines indented deeper under it;
#   - any other body line is running text;
#   - SYNOPSIS and EXAMPLES are kept line for line.
set -eu
program=$1
version=$2
output=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$program" --help >"$work/manual"
commands=$(awk '/^[^ ]/ { section = $0; next }
                section == "COMMANDS" && /^    [a-z]/ { printf "%s ", $1 }' "$work/manual")
for c in $commands; do
  "$program" "$c" --help >"$work/command-$c"
done

awk -v version="$version" -v commands="$commands" -v work="$work" '
function esc(s) {
  gsub(/\\/, "\\e", s)
  gsub(/-/, "\\-", s)
  return s
}
function line(s) {
  if (s ~ /^[.\047]/) s = "\\&" s
  print s
}
# An option tag: options bold, placeholders (capitals) italic.
function tag(s,    n, i, w, out, tail) {
  n = split(s, words, " ")
  out = ""
  for (i = 1; i <= n; i++) {
    w = words[i]
    tail = ""
    if (w ~ /,$/) { tail = ","; sub(/,$/, "", w) }
    if (w ~ /^-/) w = "\\fB" esc(w) "\\fR"
    else if (w ~ /^[A-Z][A-Z0-9._]*$/) w = "\\fI" esc(w) "\\fR"
    else w = esc(w)
    out = out (i > 1 ? " " : "") w tail
  }
  return out
}
function indent(s) {
  match(s, /^ */)
  return RLENGTH
}
# The body lines body[1..nbody] of one section, as roff.
function render(verbatim,    i, s, d, mode, p) {
  if (verbatim) {
    print ".nf"
    for (i = 1; i <= nbody; i++) {
      s = body[i]
      sub(/^    /, "", s)
      line(esc(s))
    }
    print ".fi"
    return
  }
  mode = ""
  for (i = 1; i <= nbody; i++) {
    s = body[i]
    d = indent(s)
    sub(/^ +/, "", s)
    if (s == "") { if (mode != "") print ".PP"; mode = ""; continue }
    if (d <= 4 && s ~ /^-/) {
      print ".TP"
      line(tag(s))
      mode = "item"
    } else if (d <= 4 && (p = index(s, "  ")) > 1 && p <= 13) {
      print ".TP"
      line("\\fB" esc(substr(s, 1, p - 1)) "\\fR")
      s = substr(s, p)
      sub(/^ +/, "", s)
      line(esc(s))
      mode = "item"
    } else if (d <= 4) {
      if (mode == "item") print ".PP"
      line(esc(s))
      mode = "text"
    } else {
      line(esc(s))
    }
  }
  if (mode == "item") print ".PP"
}
# Reads a help text into sections: heading[1..n], its body lines in
# lines[k, 1..count[k]].
function readhelp(file,    s, n, k) {
  n = 0
  while ((getline s < file) > 0) {
    if (s ~ /^[^ ]/) { heading[++n] = s; count[n] = 0; continue }
    if (n > 0) lines[n, ++count[n]] = s
  }
  close(file)
  # Trailing blank lines of each section are the gap before the next.
  for (k = 1; k <= n; k++) while (count[k] > 0 && lines[k, count[k]] ~ /^ *$/) count[k]--
  return n
}
function take(k,    i) {
  nbody = count[k]
  for (i = 1; i <= nbody; i++) body[i] = lines[k, i]
}
function joined(k,    i, s) {
  s = ""
  for (i = 1; i <= count[k]; i++) s = s lines[k, i] "\n"
  return s
}
function subsection(name,    n, k, first, i, s) {
  n = readhelp(work "/command-" name)
  for (k = 1; k <= n; k++) {
    if (heading[k] == "NAME") {
      take(k)
      first = body[1]
      sub(/^ +/, "", first)
      print ".SS " esc(first)
    } else if (manualtext[heading[k]] != joined(k)) {
      take(k)
      print ".PP"
      if (heading[k] != "SYNOPSIS" && heading[k] != "DESCRIPTION") {
        s = tolower(heading[k])
        print "\\fI" toupper(substr(s, 1, 1)) substr(s, 2) "\\fR"
      }
      render(heading[k] == "SYNOPSIS")
    }
  }
}
BEGIN {
  print ".\\\" Made from mdbfilter --help by scripts/help-to-man.sh; edit the help text instead."
  print ".TH MDBFILTER 1 \"\" \"mdbfilter " version "\" \"User Commands\""
  print ".nh"
  n = readhelp(work "/manual")
  for (k = 1; k <= n; k++) {
    manualheading[k] = heading[k]
    manualtext[heading[k]] = joined(k)
    manualcount[k] = count[k]
    for (i = 1; i <= count[k]; i++) manuallines[k, i] = lines[k, i]
  }
  nmanual = n
  ncommands = split(commands, command, " ")
  for (k = 1; k <= nmanual; k++) {
    print ".SH " esc(manualheading[k])
    nbody = manualcount[k]
    for (i = 1; i <= nbody; i++) body[i] = manuallines[k, i]
    if (manualheading[k] == "NAME") {
      s = body[1]
      sub(/^ +/, "", s)
      line(esc(s))
      continue
    }
    render(manualheading[k] == "SYNOPSIS" || manualheading[k] == "EXAMPLES")
    if (manualheading[k] == "COMMANDS") {
      for (c = 1; c <= ncommands; c++) subsection(command[c])
    }
  }
}' >"$work/page"
mv "$work/page" "$output"
