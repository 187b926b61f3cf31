#!/usr/bin/env bash
# Endurance and fault run of the terminal: N minutes against the stand-in platform on an Xvfb of
# its own (1280x720) with a tray host, AutoHide=1. The scenario never rests: a new schedule every
# 10-20 s cycling live HLS, live RTSP, the live web player page, a preloaded notice, a notice sent
# at its start, on-demand and no task; the platform closes the connection about every minute and
# sends garbage, split and broken frames in between. Every ~5 minutes one of the terminal's web
# render processes is killed. Every 10 s the terminal's memory, descriptors, threads and process
# tree go into build/soak/samples.csv; at the end build/soak/soak.png plots them and a verdict
# goes to build/soak/verdict.txt (exit code 0 on PASS, 1 on FAIL).
#
# Growth is measured from minute 10 (minute 2 for runs shorter than 20 minutes) to the end. Memory
# rises and falls with the task on screen (one round of all kinds takes about 105 s) and with the
# heap trims, so its growth is the rise of a least-squares line through all those samples, not a
# comparison of two short windows; descriptors and threads compare the highest count of the first
# and of the last 5 minutes, each of which spans whole rounds.
#
# The scenario, the verdict and the plot are the Python package scripts/soak (its tests:
# python3 -m unittest discover -s scripts/soak -t scripts); the sampling is here.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/standin-run.sh

usage="usage: scripts/soak.sh --minutes N"
minutes=""
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) minutes="${2:-}"; shift 2 || true ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
[[ "$minutes" =~ ^[1-9][0-9]*$ ]] || { echo "$usage" >&2; exit 2; }

soak_py() {  # module arguments...: python3 -m soak.MODULE
  PYTHONPATH="scripts${PYTHONPATH:+:$PYTHONPATH}" python3 -m "soak.$1" "${@:2}"
}

run=build/soak
platform_pid="" terminal_pid="" xvfb_pid="" tray_pid=""
stop() {
  trap - INT TERM EXIT
  # The terminal first: the platform's going would be one more closed connection in its log.
  if [ -n "$terminal_pid" ] && kill -TERM "$terminal_pid" 2>/dev/null; then
    for _ in $(seq 200); do
      kill -0 "$terminal_pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$terminal_pid" 2>/dev/null; then
      echo "soak: the terminal did not end within 20 s of SIGTERM; killing it" | tee -a "$run/events.log" >&2
      kill -KILL "$terminal_pid" 2>/dev/null || true
    fi
  fi
  for pid in $platform_pid $tray_pid; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in $terminal_pid $platform_pid $tray_pid; do wait "$pid" 2>/dev/null || true; done
  # The X server goes last: the terminal's windows live on it until the terminal has ended.
  if [ -n "$xvfb_pid" ]; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -f "$run/soak.pids"
}
trap stop EXIT
trap 'exit 130' INT TERM

scripts/setup.sh
scripts/build.sh release >/dev/null

mkdir -p "$run/media" "$run/run"
chmod 700 "$run/run"
stop_previous_run soak "$run/soak.pids" "$run"
# Each run starts with a clean log folder: crash reports and the login check look at this run only.
rm -rf "$run/Log" "$run/samples.csv" "$run/soak.png" "$run/verdict.txt" "$run/events.log"
scripts/make-media.sh "$run/media" >/dev/null
cp --remove-destination build/bin/Vireo "$run/Vireo"

# --- The scenario: the timeline has no loop, so it is written out for the whole run ------------
soak_py scenario "$((minutes * 60 + 120))" > "$run/scenario.json"

# --- X server, tray host, platform, terminal ----------------------------------------------------
start_xvfb soak "$run"
# The tray holds the terminal's icon while its window is hidden between tasks.
trayer --edge top --align right --widthtype request --height 24 --SetDockType false --SetPartialStrut false \
  > "$run/trayer.log" 2>&1 &
tray_pid=$!

start_platform soak "$run" "$run/scenario.json"

printf '[Svr]\r\nHost=127.0.0.1\r\nPort=%s\r\nSvrUser=1001\r\nPassword=1234\r\n[APP]\r\nAutoHide=1\r\n' "$port" \
  > "$run/Setting.ini"

XDG_RUNTIME_DIR="$PWD/$run/run" "$run/Vireo" 2> "$run/terminal-stderr.log" &
terminal_pid=$!
printf '%s\n' $platform_pid $terminal_pid $tray_pid $xvfb_pid > "$run/soak.pids"
echo "soak: $minutes min on DISPLAY=$DISPLAY; terminal pid $terminal_pid, platform on 127.0.0.1:$port"
echo "soak: terminal log in $run/Log, samples in $run/samples.csv"

# --- Sampling ---------------------------------------------------------------------------------

tree() {  # the terminal and all its descendants, the terminal first
  ps -e -o pid=,ppid= | awk -v root="$terminal_pid" '
    { parent[$1] = $2 }
    END {
      inside[root] = 1; print root
      do {
        added = 0
        for (p in parent) if (!(p in inside) && (parent[p] in inside)) { inside[p] = 1; print p; added = 1 }
      } while (added)
    }'
}

rss_pss() {  # pid -> "RSS PSS" in kB
  awk '/^Rss:/ { r = $2 } /^Pss:/ { p = $2 } END { print r + 0, p + 0 }' "/proc/$1/smaps_rollup" 2>/dev/null ||
    echo "0 0"
}

start_s=$(date +%s)
sample() {
  local pids own crss=0 cpss=0 r p fds threads
  pids=($(tree))
  own=($(rss_pss "$terminal_pid"))
  for pid in "${pids[@]:1}"; do
    read -r r p < <(rss_pss "$pid")
    crss=$((crss + r)); cpss=$((cpss + p))
  done
  fds=$(ls "/proc/$terminal_pid/fd" 2>/dev/null | wc -l)
  threads=$(awk '/^Threads:/ { print $2 }' "/proc/$terminal_pid/status" 2>/dev/null || echo 0)
  echo "$(($(date +%s) - start_s)),$(date +%T),${own[0]},${own[1]},$crss,$cpss,$fds,${threads:-0},${#pids[@]}" \
    >> "$run/samples.csv"
}

# Render processes forked by the zygote keep the zygote's command line, so a renderer is a
# QtWebEngineProcess with --type=renderer or one whose parent is a zygote.
kill_renderer() {
  local pid parent renderers=()
  for pid in $(tree); do
    case "$(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null)" in
      *QtWebEngineProcess*--type=renderer*) renderers+=("$pid") ;;
      *QtWebEngineProcess*--type=zygote*)
        parent=$(awk '{ print $4 }' "/proc/$pid/stat" 2>/dev/null) || continue
        case "$(tr '\0' ' ' < "/proc/$parent/cmdline" 2>/dev/null)" in
          *QtWebEngineProcess*--type=zygote*) renderers+=("$pid") ;;
        esac ;;
    esac
  done
  if [ ${#renderers[@]} -eq 0 ]; then
    echo "$(date +%T) no web render process to kill" | tee -a "$run/events.log"
    return
  fi
  pid=${renderers[RANDOM % ${#renderers[@]}]}
  kill -KILL "$pid" 2>/dev/null || true
  echo "$(date +%T) killed web render process $pid (of ${#renderers[@]})" | tee -a "$run/events.log"
}

echo "t_s,clock,terminal_rss_kb,terminal_pss_kb,children_rss_kb,children_pss_kb,fds,threads,processes" \
  > "$run/samples.csv"
end_s=$((start_s + minutes * 60))
next_kill=$((start_s + 300))
next_sample=$start_s
while :; do
  now=$(date +%s)
  [ "$now" -lt "$end_s" ] || break
  kill -0 "$terminal_pid" 2>/dev/null || { echo "soak: the terminal has ended" | tee -a "$run/events.log"; break; }
  if [ "$now" -ge "$next_sample" ]; then
    sample
    next_sample=$((next_sample + 10))
  fi
  if [ "$now" -ge "$next_kill" ]; then
    kill_renderer
    next_kill=$((next_kill + 300))
  fi
  sleep 1
done
kill -0 "$terminal_pid" 2>/dev/null && sample

# --- Verdict (before the terminal is stopped: its shutdown closes the connection) --------------
alive=no
case "$(tr '\0' ' ' < "/proc/$terminal_pid/cmdline" 2>/dev/null)" in *"$run/Vireo"*) alive=yes ;; esac
set +e
soak_py verdict "$run" "$minutes" "$terminal_pid" "$alive" | tee "$run/verdict.txt"
verdict=${PIPESTATUS[0]}
set -e

# --- Plot -----------------------------------------------------------------------------------
soak_py plot "$run" "$minutes" || echo "soak: gnuplot failed" >&2
echo "soak: plot $run/soak.png, verdict $run/verdict.txt"
exit "$verdict"
