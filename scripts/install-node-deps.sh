#!/usr/bin/env bash
# Installs the development backend's npm packages (devserver/node_modules) from the lock file
# when they are missing or older than it, the development ones included whatever NODE_ENV says:
# the realtime tests run the real socket.io server from there, and the phone key test
# libphonenumber-js. The same for the 3D page (web3d/node_modules): three.js and esbuild, which
# the build bundles it with, and the packages of its browser test.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
devserver="$repo/devserver"

# Node.js from another source may bring its own npm, which Debian's npm package conflicts with:
# install that only when there is no npm at all.
if ! command -v npm >/dev/null 2>&1; then
    sudo=()
    if [[ "$(id -u)" -ne 0 ]]; then
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update
    "${sudo[@]}" apt-get install -y --no-install-recommends npm
fi

# npm ci in a project folder unless its node_modules is as new as its lock file. A node_modules
# that is a symbolic link (to another checkout's) is left alone: npm ci would empty its target.
install_from_lock() {
    local dir="$1"
    local stamp="$dir/node_modules/.package-lock.json"
    if [[ -L "$dir/node_modules" ]]; then
        return 0
    fi
    if [[ -f "$stamp" && ! "$dir/package-lock.json" -nt "$stamp" ]]; then
        return 0
    fi
    echo "Installing the npm packages of ${dir#"$repo"/}/"
    (cd "$dir" && npm ci --include=dev --no-audit --no-fund)
}

install_from_lock "$devserver"
install_from_lock "$repo/web3d"
