#!/usr/bin/env bash
# Runs a command with a throw-away, unlocked GNOME keyring serving the Secret Service on the
# current D-Bus session, so that the secure store's tests meet a real one (and the program
# started by scripts/run.sh has one where the machine has none, see with-secret-service.sh):
#   dbus-run-session -- bash scripts/with-test-keyring.sh CMD...
# The keyring lives in a temporary home of its own, so the machine's keyring is never touched;
# the daemon ends with the D-Bus session.
set -euo pipefail

if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
    echo "with-test-keyring.sh: no D-Bus session; start it under dbus-run-session" >&2
    exit 1
fi

keyring_home="$(mktemp -d)"
trap 'rm -rf "$keyring_home"' EXIT
mkdir -m 700 "$keyring_home/runtime"
# The password only unlocks this temporary keyring.
printf '%s' "lapidor-test-keyring" \
    | HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/data" \
        XDG_CONFIG_HOME="$keyring_home/config" XDG_RUNTIME_DIR="$keyring_home/runtime" \
        gnome-keyring-daemon --unlock --components=secrets >/dev/null

"$@"
