#!/usr/bin/env bash
# Draws the pictures and the cursor into resources/pictures and
# resources/cursors, and the new widget's default pictures into support/,
# with the small Qt program beside this script.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O1 -fPIC -Wall -Wextra "$here/make_pictures.cpp" -o "$work/make_pictures" \
  $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/make_pictures" "$here" "$here/../support"
echo "pictures written to $here/pictures, $here/cursors and support/"
