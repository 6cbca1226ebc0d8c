#!/usr/bin/env bash
# Starts the development backend (devserver/, on 127.0.0.1), builds the application against it
# (RelWithDebInfo, in build/) and starts the application; arguments go to the program. The
# backend stops when the application exits. Without an unlocked Secret Service the application
# runs with a throw-away keyring (scripts/with-secret-service.sh).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"

bash scripts/install-deps.sh
bash scripts/install-node-deps.sh

mkdir -p build
devserver_log="$repo/build/devserver.log"
devserver_pid=""
devserver_url=""

stop_devserver() {
    if [[ -n "$devserver_pid" ]]; then
        kill "$devserver_pid" 2>/dev/null || true
        wait "$devserver_pid" 2>/dev/null || true
        devserver_pid=""
    fi
}
trap stop_devserver EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Starts the backend on the given port (0: any free one) and waits until it listens; fails when
# the backend exits first, for example because the port is taken.
start_devserver() {
    : >"$devserver_log"
    PORT="$1" node devserver/server.js >>"$devserver_log" 2>&1 &
    devserver_pid=$!
    local line
    for _ in $(seq 1 150); do
        if line="$(grep -m 1 -o 'listening on http://127\.0\.0\.1:[0-9]*/api' "$devserver_log")"; then
            devserver_url="${line#listening on }"
            return 0
        fi
        if ! kill -0 "$devserver_pid" 2>/dev/null; then
            wait "$devserver_pid" 2>/dev/null || true
            devserver_pid=""
            return 1
        fi
        sleep 0.1
    done
    echo "The development backend did not start in time; see $devserver_log" >&2
    exit 1
}

# Port 8787 when it is free: the URL is built into the program, and another one means a rebuild.
if ! start_devserver 8787 && ! start_devserver 0; then
    cat "$devserver_log" >&2
    exit 1
fi
echo "Development backend at $devserver_url (log: build/devserver.log)"

cmake -S . -B build -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DLAPIDOR_BUILD_TESTS=OFF \
    -DLAPIDOR_BUILD_BENCH=OFF \
    -DLAPIDOR_BACKEND_BASE_URL="$devserver_url" \
    -DLAPIDOR_MAP_TILE_BASE_URL="${devserver_url%/api}/tiles"
cmake --build build --target lapidor
# Development machines and virtual ones often have only a software OpenGL driver, on which the
# web engine turns WebGL off: let the 3D preview draw there too (an explicit setting wins).
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS---ignore-gpu-blocklist}"
# The program keeps its session in the Secret Service: without an unlocked one (no desktop
# session, a locked keyring) it runs with a throw-away development keyring, and says so.
bash scripts/with-secret-service.sh build/bin/lapidor "$@"
