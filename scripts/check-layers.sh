#!/usr/bin/env bash
# Fails on an include that points up or sideways between the source folders.
# Every folder is a static library and the tests link them all, so a call
# from one subsystem into another would build and link; this check is what
# keeps dependencies pointing down:
#
#   platform <- kit <- shell, controls <- editor wizard manager background help online <- app
#
#   platform         platform only
#   kit              platform, kit
#   shell            platform, kit, shell (not controls: they stand side by side)
#   controls         platform, kit, controls (not shell)
#   a subsystem      platform, kit, shell, controls and itself, never another subsystem
#   online           as a subsystem, but not online/service
#   online/service   itself and online/protocol.h only: the web service links no Qt
#   app              anything
#
# Quoted includes are checked, and an angle include that names a file of the
# folders; system, Qt, Boost and database headers are <...> includes and
# pass. A bare name is a header beside the file or one the build generates
# from a template (name.in) kept in a folder. tests/, fuzz/ and bench/ may
# include anything and are not read. A folder that does not exist is not
# walked.
# Usage: scripts/check-layers.sh [source-root]   (default: this checkout)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

folders=(platform kit shell controls editor wizard manager background help online app)
present=()
for f in "${folders[@]}"; do
  if [ -d "$f" ]; then present+=("$f"); fi
done
if [ "${#present[@]}" -eq 0 ]; then
  echo "check-layers: no source folders under $root" >&2
  exit 1
fi

files="$(mktemp)"
trap 'rm -f "$files"' EXIT
find "${present[@]}" -type f | sort >"$files"

# The first input is the list of every file in the folders; the others are
# the sources to read.
if ! grep -E '\.(cpp|cc|h|hpp|in)$' "$files" | tr '\n' '\0' | xargs -0 -r awk -v folders="${folders[*]}" '
function unit(path,   top) {
  if (path ~ /^online\/service\//) return "online/service"
  if (path !~ /\//) return ""
  top = path; sub(/\/.*/, "", top)
  return (top in isFolder) ? top : ""
}
function dir(path) { if (path !~ /\//) return "."; sub(/\/[^\/]*$/, "", path); return path }
function allowed(from, to, header) {
  if (from == to || from == "app") return 1
  if (from == "platform") return 0
  if (from == "kit") return to == "platform"
  if (from == "shell" || from == "controls") return to == "platform" || to == "kit"
  if (from == "online/service") return header == "online/protocol.h"
  return to == "platform" || to == "kit" || to == "shell" || to == "controls"
}
function fail(msg) { print FILENAME ":" FNR ": " msg > "/dev/stderr"; failures++ }
BEGIN {
  n = split(folders, list, " ")
  for (i = 1; i <= n; i++) isFolder[list[i]] = 1
  while ((getline path < "'"$files"'") > 0) {
    exists[path] = 1
    base = path; sub(/.*\//, "", base)
    if (base ~ /\.in$/) { sub(/\.in$/, "", base); if (!(base in template)) template[base] = path }
  }
}
match($0, /^[ \t]*#[ \t]*include[ \t]*["<][^">]+[">]/) {
  directive = substr($0, RSTART, RLENGTH)
  quoted = index(directive, "\"") > 0
  header = directive; sub(/^[^"<]*["<]/, "", header); sub(/[">]$/, "", header)
  from = unit(FILENAME)
  target = header
  if (header !~ /\//) {
    if ((dir(FILENAME) "/" header) in exists) target = dir(FILENAME) "/" header
    else if (header in template) target = template[header]
    else { if (quoted && from != "app") fail("includes \"" header "\", which belongs to no folder"); next }
  }
  to = unit(target)
  if (to == "") {
    # An angle include outside the folders is a system or library header; a
    # quoted one reaches outside the program (tests/, support/...).
    if (quoted && from != "app") fail("includes \"" header "\", which is not in the program'"'"'s folders")
    next
  }
  if (!quoted && !(target in exists)) next
  if (!allowed(from, to, header)) fail(from " may not include \"" header "\" (" to ")")
}
END {
  if (failures > 0) {
    print "check-layers: " failures " include(s) point up or sideways; the rule is at the top of scripts/check-layers.sh" > "/dev/stderr"
    exit 1
  }
}'; then
  exit 1
fi
echo "check-layers: every include points down"
