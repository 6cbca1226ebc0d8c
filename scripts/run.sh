#!/usr/bin/env bash
# Builds the application (RelWithDebInfo, in build/) and starts it; arguments go to the program.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DLAPIDOR_BUILD_TESTS=OFF \
    -DLAPIDOR_BUILD_BENCH=OFF
cmake --build build --target lapidor
exec build/bin/lapidor "$@"
