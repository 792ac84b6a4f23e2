#!/bin/bash
# The whole show in a window under a virtual X server: the setup dialog accepted with Return, the
# sound into a PulseAudio null sink when PulseAudio exists, and the exit with 0 after 30 s of music.
# Usage: play_under_xvfb.sh RUVO [QUIT_AFTER_S [escape|destroy|disconnect]]  (run inside xvfb-run)
# With QUIT_AFTER_S the show's window is ended that many seconds after the dialog closed: by
# Escape (the default), by destroying the window from outside (destroy), or by killing the show's
# connection to the X server (disconnect). The show must then end early with exit code 0: after
# its whole shutdown, or, without a connection, at once with a message saying so.
set -u
ruvo=$1
quit_after=${2:-}
window_end=${3:-escape}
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
  for _ in $(seq 1 150); do  # start-up is slow on a loaded machine: up to 30 s
    window=$(xdotool search --onlyvisible --class ruvo 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.2
  done
  if [ -n "$window" ]; then
    case $window_end in
      escape) xdotool windowfocus --sync "$window" key Escape ;;
      destroy) xdotool windowclose "$window" ;;
      disconnect) xdotool windowkill "$window" ;;
    esac
    ended_at=$(date +%s)
  fi
fi
wait $show
status=$?
seconds=$(($(date +%s) - start))
cat "$work/ruvo.log"
echo "exit=$status after ${seconds} s"
if [ "$window_end" = disconnect ]; then
  grep -q "the connection to the display was lost" "$work/ruvo.log" || exit 1
else
  grep -q "late audio blocks" "$work/ruvo.log" || exit 1
fi
[ $status -eq 0 ] || exit 1
# Ended early: the music clock read at most QUIT_AFTER_S when the window was ended, so a show
# that plays on would need at least another 20 s; an early end comes well within 15 s, however
# slow the start-up was.
if [ -n "$quit_after" ]; then
  [ -n "${ended_at:-}" ] || { echo "the show's window did not appear"; exit 1; }
  [ $(($(date +%s) - ended_at)) -lt 15 ]
else
  [ $seconds -ge 30 ]
fi
