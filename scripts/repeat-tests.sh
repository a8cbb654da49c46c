#!/usr/bin/env bash
# Runs the built test suite COUNT times, each run on a virtual X display of
# its own with the openbox window manager (as scripts/test.sh runs it once),
# to find tests that fail only now and then. Every failure is kept: the run's
# whole output in LOGDIR/run-N.log and the failed tests, one line each, in
# LOGDIR/failures.log; LOGDIR/runs.log has each run's result, time and load.
# At the end it prints the median and the longest run's time; a run over
# twice the median counts as failed.
#
#   scripts/repeat-tests.sh [-j PARALLEL] [-R CTEST_REGEX] [-f GTEST_FILTER]
#                           [-l LOGDIR] [-b BUILDDIR] [-v] COUNT
#
#   -j  runs that go on at the same time (default 1), each with its own display
#   -R  only the test programs whose name matches (ctest -R)
#   -f  only the tests of those programs that match (GoogleTest filter)
#   -l  where the logs go (default build/repeat-logs/<date-time>)
#   -b  the build folder (default build)
#   -v  every test's output in the run's log, passed ones too, with each
#       test's time: what holds a run up
#
# A loaded machine finds more: run it beside a build, on two cores with
# `taskset -c 0,1 scripts/repeat-tests.sh 20`, or at a lower priority beside
# a busy loop on every core, as a shared CI machine runs it:
# `../shared/tools/busy-machine scripts/repeat-tests.sh -j 4 20`. Exits
# non-zero when any run failed.
set -euo pipefail
cd "$(dirname "$0")/.."
usage() { awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0" >&2; exit 2; }

parallel=1
regex=""
filter=""
logdir=""
builddir="build"
verbose=""
while getopts "j:R:f:l:b:v" option; do
  case "$option" in
    j) parallel="$OPTARG" ;;
    R) regex="$OPTARG" ;;
    f) filter="$OPTARG" ;;
    l) logdir="$OPTARG" ;;
    b) builddir="$OPTARG" ;;
    v) verbose=1 ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
count="${1:-}"
if ! [[ "$count" =~ ^[1-9][0-9]*$ ]] || ! [[ "$parallel" =~ ^[1-9][0-9]*$ ]]; then
  usage
fi
[[ -d "$builddir" ]] || { echo "no build folder $builddir (build first)" >&2; exit 2; }
logdir="${logdir:-$builddir/repeat-logs/$(date +%Y%m%d-%H%M%S)}"
mkdir -p "$logdir"
: >"$logdir/failures.log"
: >"$logdir/runs.log"

# Each run is the suite as scripts/test.sh runs it, with as many tests at
# once as there are cores: runs side by side share the machine as copies of
# the suite on one build server do.
jobs=$(nproc)

ctest_args=(--test-dir "$builddir" --output-on-failure -j"$jobs")
[[ -n "$regex" ]] && ctest_args+=(-R "$regex")
[[ -n "$verbose" ]] && ctest_args+=(-V)

# One run; its result is its exit code. xvfb-run -a picks a free display, and
# runs started together may pick the same one: such a run (its display or its
# window manager not to be had) is started again.
run_once() {
  local n="$1" log="$logdir/run-$1.log" attempt started result=1
  started=$(date +%s)
  for attempt in 1 2 3 4 5; do
    if GTEST_FILTER="${filter:-*}" xvfb-run -a -s "-screen 0 1280x1024x24 -r" \
        ./scripts/in-x-session.sh ctest "${ctest_args[@]}" >"$log" 2>&1; then
      result=0
      break
    fi
    grep -q "Xvfb failed to start\|needs an X display\|openbox did not take the display" "$log" || break
    sleep $(( RANDOM % 5 + 1 ))
  done
  echo "run $n: $([[ $result == 0 ]] && echo passed || echo FAILED) in $(( $(date +%s) - started )) s," \
    "load $(cut -d' ' -f1-3 /proc/loadavg)" >>"$logdir/runs.log"
  if [[ $result != 0 ]]; then
    {
      echo "run $n failed:"
      # The failed tests with their time, tests the watchdog stopped, and
      # programs that failed as a whole.
      grep -E '^\[  FAILED  \] .* \([0-9]+ ms\)$|^\[ WATCHDOG \] .* has run|^ *[0-9]+ - .* \((Failed|Timeout|Subprocess|SEGFAULT|Child aborted|Exception)' "$log" |
        sed 's/^/  /'
    } >>"$logdir/failures.log"
  fi
  return $result
}

echo "$count runs, $parallel at a time, logs in $logdir"
failed=0
running=0
for n in $(seq 1 "$count"); do
  run_once "$n" &
  running=$((running + 1))
  sleep 2 # displays are picked one after another
  if (( running >= parallel )); then
    wait -n || failed=$((failed + 1))
    running=$((running - 1))
  fi
done
while (( running > 0 )); do
  wait -n || failed=$((failed + 1))
  running=$((running - 1))
done

echo "$((count - failed)) of $count runs passed; logs in $logdir"
# A run that took over twice as long as the median one waited for something
# it should not have (a hang that a deadline ended, say): it counts as failed.
read -r median longest < <(sed -n 's/^run [0-9]*: [A-Za-z]* in \([0-9]*\) s,.*/\1/p' "$logdir/runs.log" | sort -n |
  awk '{ t[NR] = $1 } END { if (NR == 0) print 0, 0; else print (NR % 2 ? t[(NR + 1) / 2] : int((t[NR / 2] + t[NR / 2 + 1]) / 2)), t[NR] }')
echo "run times: median $median s, longest $longest s"
slow=$(awk -v limit=$((2 * median)) '{ for (i = 1; i < NF; ++i) if ($i == "in" && $(i + 1) > limit) print }' "$logdir/runs.log")
if [[ -n "$slow" ]]; then
  echo "runs over twice the median time:"
  echo "$slow"
  { echo "runs over twice the median time ($median s):"; echo "$slow"; } >>"$logdir/failures.log"
  failed=$((failed + 1))
fi
if (( failed > 0 )); then
  cat "$logdir/failures.log"
  exit 1
fi
