#!/bin/sh
# Writes the manual page mdbfilter.1 from the program's own manual,
# mdbfilter --help. There is no second copy of the text to keep.
#
#   help-to-man.sh PROGRAM VERSION OUTPUT
#
# The manual's shape, which the conversion relies on:
#   - a heading starts in column 0 (NAME, SYNOPSIS, OPTIONS, ...);
#   - a subsection's heading (each command's part) starts in column 2, and
#     the lines after it up to the first blank line are its synopsis;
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

awk -v version="$version" -v work="$work" '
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
    # Lines indented deeper under running text are an example, kept line
    # for line.
    if (mode == "example" && (d <= 4 || s == "")) { print ".fi"; print ".RE"; mode = "text" }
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
    } else if (mode == "text" || mode == "example") {
      if (mode == "text") { print ".RS"; print ".nf" }
      line(esc(s))
      mode = "example"
    } else {
      line(esc(s))
    }
  }
  if (mode == "example") { print ".fi"; print ".RE" }
  if (mode == "item") print ".PP"
}
# Ends the body gathered so far: renders it and empties it.
function flush(verbatim) {
  if (nbody > 0) render(verbatim)
  nbody = 0
}
BEGIN {
  print ".\\\" Made from mdbfilter --help by scripts/help-to-man.sh; edit the help text instead."
  print ".TH MDBFILTER 1 \"\" \"mdbfilter " version "\" \"User Commands\""
  print ".nh"
  section = ""
  nbody = 0
  while ((getline s < (work "/manual")) > 0) {
    if (s ~ /^[^ ]/) {
      flush(section == "SYNOPSIS" || section == "EXAMPLES")
      section = s
      print ".SH " esc(s)
      continue
    }
    if (s ~ /^  [^ ]/) {
      flush(0)
      sub(/^ +/, "", s)
      print ".SS " esc(s)
      synopsis = 1
      continue
    }
    if (synopsis) {
      if (s ~ /^ *$/) { flush(1); print ".PP"; synopsis = 0; continue }
      body[++nbody] = s
      continue
    }
    if (section == "NAME") {
      if (s !~ /^ *$/) { sub(/^ +/, "", s); line(esc(s)) }
      continue
    }
    body[++nbody] = s
  }
  flush(section == "SYNOPSIS" || section == "EXAMPLES")
}' >"$work/page"
mv "$work/page" "$output"
