#!/usr/bin/env bash
# Redraws res/icon128.png and res/bitmap136.png. Needs qt6-base-dev and g++.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -fPIC -o "$tmp/draw_images" "$root/scripts/draw_images.cpp" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$tmp/draw_images" "$root/res"
