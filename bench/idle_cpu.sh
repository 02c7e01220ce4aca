#!/bin/bash
# CPU use of the desktop program, in % of one core over 20 seconds each:
# waiting in the main menu, and receiving a chart from the controller
# simulator at 1200 bit/s. Runs under Xvfb and drives the window with xdotool.
#   bench/idle_cpu.sh [path/to/waveloom-fax]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fax=$(realpath "${1:-$root/build/default/src/waveloom-fax}")
seconds=20

for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "bench/idle_cpu.sh: needs $tool" >&2; exit 1; }
done
if [ -z "${IDLE_CPU_UNDER_XVFB:-}" ]; then
  IDLE_CPU_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x900x24" "$0" "$fax"
fi

work=$(mktemp -d)
cp "$root/demo/FAXCFG.DAT" "$work"
cd "$work"
"$fax" --com1=sim:baud=1200 2>/dev/null &
pid=$!
trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

# User and system time of the program, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
measure() {
  local before after
  before=$(cpu_ticks)
  sleep "$seconds"
  after=$(cpu_ticks)
  awk -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" -v what="$1" \
    'BEGIN { printf "%-26s %5.2f %% of one core\n", what, 100 * ticks / hz / s }'
}

sleep 8  # the title screen and the controller wake-up
measure "waiting in the main menu"

xdotool search --sync --name "WaveLoom Fax" windowfocus --sync
xdotool key F2
sleep 1
xdotool key F7  # receive to the screen
sleep 8         # the controller set-up
xdotool key n   # no waiting: the picture starts at once
sleep 2
measure "receiving at 1200 bit/s"
