#!/usr/bin/env bash
# Runs a command where a Secret Service answers, so that the program can keep its session:
#   bash scripts/with-secret-service.sh CMD...
# The session's own Secret Service is used when it answers within a short time and its default
# keyring is unlocked (nothing will ask for a password). Otherwise, as on a machine without a
# desktop session, the command runs in a private D-Bus session with a throw-away, unlocked
# development keyring (scripts/with-test-keyring.sh), which ends with the command: sign-ins
# are then not remembered from one start to the next.
set -euo pipefail

script_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# The session bus's address, or nothing. An empty address is not handed to D-Bus tools: they
# would try to launch a bus of their own.
session_bus() {
    if [[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
        printf '%s' "$DBUS_SESSION_BUS_ADDRESS"
    elif [[ -n "${XDG_RUNTIME_DIR:-}" && -S "$XDG_RUNTIME_DIR/bus" ]]; then
        printf 'unix:path=%s' "$XDG_RUNTIME_DIR/bus"
    fi
}

# One call to the Secret Service with a short time-out; prints the reply.
secrets_call() {
    DBUS_SESSION_BUS_ADDRESS="$bus" timeout 5 dbus-send --session --print-reply \
        --reply-timeout=2000 --dest=org.freedesktop.secrets "$@" 2>/dev/null
}

# True when the Secret Service answers and its default keyring exists and is unlocked.
secret_service_ready() {
    bus="$(session_bus)"
    [[ -n "$bus" ]] || return 1
    local reply collection
    reply="$(secrets_call /org/freedesktop/secrets \
        org.freedesktop.Secret.Service.ReadAlias string:default)" || return 1
    collection="$(sed -n 's/^ *object path "\(.*\)"$/\1/p' <<<"$reply")"
    [[ -n "$collection" && "$collection" != "/" ]] || return 1
    reply="$(secrets_call "$collection" org.freedesktop.DBus.Properties.Get \
        string:org.freedesktop.Secret.Collection string:Locked)" || return 1
    grep -q 'boolean false' <<<"$reply"
}

if secret_service_ready; then
    export DBUS_SESSION_BUS_ADDRESS="$bus"
    exec "$@"
fi
echo "No unlocked Secret Service answers on this session: starting in a private D-Bus session" \
    "with a throw-away development keyring (sign-ins are forgotten when the program exits)."
exec dbus-run-session -- bash "$script_dir/with-test-keyring.sh" "$@"
