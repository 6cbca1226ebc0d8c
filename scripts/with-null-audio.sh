#!/usr/bin/env bash
# Runs a command with a sound server of its own (PulseAudio) whose only microphone is the
# monitor of a null sink: silence, on any machine, sound card or not. The command sees it
# through PULSE_SERVER, and LAPIDOR_NULL_AUDIO=1 tells the recording tests it is there.
#   bash scripts/with-null-audio.sh CMD...
# Without pulseaudio installed the command runs as it is (the recording tests then skip).
set -euo pipefail

if ! command -v pulseaudio >/dev/null; then
    echo "with-null-audio.sh: pulseaudio is not installed; running without a microphone" >&2
    exec "$@"
fi

audio_home="$(mktemp -d)"
server_pid=""
cleanup() {
    if [[ -n "$server_pid" ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$audio_home"
}
trap cleanup EXIT
mkdir -m 700 "$audio_home/runtime"
socket="$audio_home/native"

# No configuration of the machine's (-n): only the modules named here.
# Off the session bus: several servers of their own may run side by side, and only one may hold
# the bus name.
env -u DBUS_SESSION_BUS_ADDRESS \
    HOME="$audio_home" XDG_CONFIG_HOME="$audio_home/config" XDG_RUNTIME_DIR="$audio_home/runtime" \
    PULSE_RUNTIME_PATH="$audio_home/runtime" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-level=error \
    -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
    -L "module-null-sink sink_name=lapidor_null rate=44100 channels=2" \
    >"$audio_home/server.log" 2>&1 &
server_pid=$!

export PULSE_SERVER="unix:$socket"
for _ in $(seq 1 200); do
    if pactl info >/dev/null 2>&1; then
        break
    fi
    if ! kill -0 "$server_pid" 2>/dev/null; then
        echo "with-null-audio.sh: the sound server did not start:" >&2
        cat "$audio_home/server.log" >&2
        exit 1
    fi
    sleep 0.05
done
pactl set-default-source lapidor_null.monitor

export LAPIDOR_NULL_AUDIO=1
status=0
"$@" || status=$?
exit "$status"
