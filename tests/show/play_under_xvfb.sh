#!/bin/bash
# The whole show in a window under a virtual X server: the setup dialog accepted with Return, the
# sound into a PulseAudio null sink when PulseAudio exists, and the exit with 0 after 30 s of music.
# Usage: play_under_xvfb.sh RUVO [QUIT_AFTER_S]  (run inside xvfb-run)
# With QUIT_AFTER_S, Escape is pressed in the show's window that many seconds after the dialog
# closed; the show must then end early, still with its whole shutdown and exit code 0.
set -u
ruvo=$1
quit_after=${2:-}
work=$(mktemp -d)
trap 'kill $pulse_pid 2>/dev/null; rm -rf "$work"' EXIT
pulse_pid=
if command -v pulseaudio > /dev/null; then
  export XDG_RUNTIME_DIR=$work HOME=$work
  pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --load="module-null-sink sink_name=nullsink rate=44100" --load=module-native-protocol-unix \
    > "$work/pulse.log" 2>&1 &
  pulse_pid=$!
  sleep 1
fi

start=$(date +%s)
"$ruvo" > "$work/ruvo.log" 2>&1 &
show=$!
dialog=
for _ in $(seq 1 100); do
  dialog=$(xdotool search --onlyvisible --class ruvo 2>/dev/null | head -1)
  [ -n "$dialog" ] && break
  sleep 0.2
done
if [ -z "$dialog" ]; then
  echo "the setup dialog did not appear"
  kill $show
  exit 1
fi
sleep 0.5
xdotool windowfocus --sync "$dialog" key Return
if [ -n "$quit_after" ]; then
  sleep "$quit_after"
  window=
  for _ in $(seq 1 25); do
    window=$(xdotool search --onlyvisible --class ruvo 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] && xdotool windowfocus --sync "$window" key Escape
fi
wait $show
status=$?
seconds=$(($(date +%s) - start))
cat "$work/ruvo.log"
echo "exit=$status after ${seconds} s"
grep -q "late audio blocks" "$work/ruvo.log" || exit 1
[ $status -eq 0 ] || exit 1
if [ -n "$quit_after" ]; then [ $seconds -lt 30 ]; else [ $seconds -ge 30 ]; fi
