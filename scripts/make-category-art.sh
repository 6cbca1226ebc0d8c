#!/usr/bin/env bash
# Regenerates the catalogue's category pictures in assets/categories/ (needs qt6-base-dev and
# clang++-16, as the build does). Run from anywhere: bash scripts/make-category-art.sh
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
clang++-16 -std=c++20 -O1 -fPIC "$repo/scripts/make-category-art.cpp" -o "$work/make-category-art" \
    $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/make-category-art" "$repo/assets/categories"
ls -l "$repo/assets/categories"
