#!/usr/bin/env bash
# Regenerates assets/branding/logo_full.png (needs qt6-base-dev, clang++-16 and DejaVu Sans, as
# the build does). Run from anywhere: bash scripts/make-logo.sh
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
clang++-16 -std=c++20 -O1 -fPIC "$repo/scripts/make-logo.cpp" -o "$work/make-logo" \
    $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/make-logo" "$repo/assets/branding/logo_full.png"
ls -l "$repo/assets/branding/logo_full.png"
