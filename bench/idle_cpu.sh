#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What waiting costs: CPU in % of one core and context switches a second (all
# threads), each over 20 seconds, of
#   - a do-nothing SDL2 window waiting for its events (the reference),
#   - the program in its window: in the main menu, and receiving a chart at
#     1200 bit/s from the controller simulator on a pseudo-terminal,
#   - the program on the headless PC with --clock=real: the same two.
# Runs under Xvfb and drives the window with xdotool.
#   bench/idle_cpu.sh [BUILD_DIR]          (default build/default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/default}")
fax=$build/src/waveloom-fax
sim=$build/src/waveloom-sim
reference=$build/bench/waveloom_idle_reference
seconds=${IDLE_SECONDS:-20}

for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "bench/idle_cpu.sh: needs $tool" >&2; exit 1; }
done
for program in "$fax" "$sim" "$reference"; do
  [ -x "$program" ] || { echo "bench/idle_cpu.sh: build $program first" >&2; exit 1; }
done
if [ -z "${IDLE_CPU_UNDER_XVFB:-}" ]; then
  IDLE_CPU_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x900x24" "$0" "$build"
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Time on a processor in nanoseconds and context switches, voluntary or not,
# of a process, each summed over its threads.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { print n + 0 }'; }
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}
measure() {
  local what=$1 pid=$2 ns switched
  ns=$(cpu_ns "$pid")
  switched=$(switches "$pid")
  sleep "$seconds"
  ns=$(($(cpu_ns "$pid") - ns))
  switched=$(($(switches "$pid") - switched))
  awk -v ns="$ns" -v s="$seconds" -v n="$switched" -v what="$what" 'BEGIN {
      printf "%-48s %6.3f %% of one core %6.1f switches/s\n", what, ns / 1e7 / s, n / s }'
}

# The simulator on a pseudo-terminal; prints the device to give --com1.
start_simulator() {
  "$sim" --pty baud=1200 >"$work/sim.out" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do
    [ -s "$work/sim.out" ] && break
    sleep 0.1
  done
  head -1 "$work/sim.out"
}

"$reference" &
pids+=($!)
sleep 2
measure "reference: an SDL2 window waiting" "${pids[-1]}"

# The window: the main menu, then a reception to the screen.
mkdir "$work/window"
cp "$root/demo/FAXCFG.DAT" "$work/window"
line=$(start_simulator)
(cd "$work/window" && exec "$fax" --com1="$line" 2>/dev/null) &
pids+=($!)
window=${pids[-1]}
sleep 8  # the title screen and the controller wake-up
measure "window: waiting in the main menu" "$window"
xdotool search --sync --name "WaveLoom Fax" windowfocus --sync
xdotool key F2
sleep 1
xdotool key F7  # receive to the screen
sleep 8         # the controller set-up
xdotool key n   # no waiting: the picture starts at once
sleep 2
measure "window: receiving at 1200 bit/s (pty)" "$window"
kill "$window"

# The headless PC on the host's clock, the same two.
for activity in menu reception; do
  mkdir "$work/$activity"
  cp "$root/demo/FAXCFG.DAT" "$work/$activity"
  keys=""
  [ "$activity" = reception ] && keys='F2 F7 "N"'
  echo "$keys" >"$work/$activity/keys"
  line=$(start_simulator)
  (cd "$work/$activity" && exec "$fax" --video=headless --clock=real --keys=keys \
    --com1="$line" --idle-exit=3600 2>/dev/null) &
  pids+=($!)
  sleep 12  # the title screen, the wake-up and for a reception its set-up
  if [ "$activity" = menu ]; then
    measure "headless --clock=real: the main menu" "${pids[-1]}"
  else
    measure "headless --clock=real: receiving at 1200 bit/s" "${pids[-1]}"
  fi
  kill "${pids[-1]}"
done
