#!/usr/bin/env bash
# Frames per minute of `ruvo-capture video` with one and with two worker processes: a span of
# scene frames at 640 x 360 and 30 fps, timed by the wall clock and by the CPU time of the tool
# and its workers. On a shared machine the CPU time is the figure to trust; the load average at
# the start and the end is printed beside it.
#
#   bench/video_frames_per_minute.sh [build/linux/apps/ruvo-capture] [FROM] [TO] [SIZE]
set -euo pipefail
tool=${1:-build/linux/apps/ruvo-capture}
from=${2:-18}
to=${3:-20}
size=${4:-640x360}
fps=30
frames=$(( (to - from) * fps ))
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export MESA_SHADER_CACHE_DISABLE=true
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
for jobs in 1 2; do
  /usr/bin/time -f "%e %U %S" -o "$out/time" \
    "$tool" video "$out/v.mp4" --size "$size" --fps $fps --from "$from" --to "$to" --jobs $jobs \
    2>/dev/null
  read -r wall user system < "$out/time"
  awk -v j=$jobs -v f=$frames -v w="$wall" -v u="$user" -v s="$system" -v size="$size" 'BEGIN {
    cpu = u + s
    printf "--jobs %d: %d frames at %s in %.1f s wall, %.1f s CPU: %.1f frames/min wall, " \
           "%.2f CPU s per frame (%.1f frames/min if that CPU time ran on %d idle cores)\n",
           j, f, size, w, cpu, f * 60 / w, cpu / f, f * 60 / (cpu / (j < 2 ? 1 : 2)), (j < 2 ? 1 : 2)
  }'
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
