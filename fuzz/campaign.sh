#!/usr/bin/env bash
# A long fuzzing run of some targets, a few at a time, with leak detection, as a
# campaign before a release: each target starts from its kept corpus and runs for
# SECONDS with its dictionary (fuzz/dict/NAME.dict, made by fuzz/make_dicts.py) when it
# has one; new inputs go to build/fuzz/campaign/NAME, which may hold seeds made before
# (fuzz/make_seeds.py), a report line per target to build/fuzz/campaign/report.txt.
# Afterwards, `fuzz/campaign.sh --merge NAME...` adds to the kept corpus the inputs
# that reach what it did not.
#   fuzz/campaign.sh [-j PARALLEL] [-t SECONDS] [-b BINDIR] NAME...
# BINDIR (default build/fuzz/fuzz) lets a campaign run on copies of the targets while
# the build goes on.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/fuzz/fuzz
out=$root/build/fuzz/campaign
parallel=4 seconds=1500 merge=0
while [ $# -gt 0 ]; do
  case "$1" in
    -j) parallel=$2; shift 2 ;;
    -t) seconds=$2; shift 2 ;;
    -b) bin=$(cd "$2" && pwd); shift 2 ;;
    --merge) merge=1; shift ;;
    *) break ;;
  esac
done
mkdir -p "$out"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

if [ "$merge" = 1 ]; then
  for name in "$@"; do
    before=$(ls "$root/fuzz/corpus/$name" | wc -l)
    ASAN_OPTIONS=detect_leaks=1 "$bin/$name" -merge=1 -timeout=30 \
      "$root/fuzz/corpus/$name" "$out/$name" >"$out/$name.merge.log" 2>&1 || {
      echo "$name: merge failed"; tail -20 "$out/$name.merge.log"; continue; }
    echo "$name: kept corpus $before -> $(ls "$root/fuzz/corpus/$name" | wc -l) files"
  done
  exit 0
fi

one() {
  local name=$1 log=$out/$1.log
  mkdir -p "$out/$name"
  local t0=$SECONDS
  # Some targets write their input and logs where they run: each gets a directory.
  mkdir -p "$out/$name.wd"
  local dict=()
  [ -f "$root/fuzz/dict/$name.dict" ] && dict=(-dict="$root/fuzz/dict/$name.dict")
  (cd "$out/$name.wd" && ASAN_OPTIONS=detect_leaks=1 exec "$bin/$name" -max_total_time="$seconds" -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$out/$name-" "${dict[@]}" \
    "$out/$name" "$root/fuzz/corpus/$name") >"$log" 2>&1
  local rc=$? last runs
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  printf '%s rc=%d secs=%d runs=%s last: %s\n' "$name" "$rc" $((SECONDS - t0)) "${runs:-?}" "$last" \
    >>"$out/report.txt"
}

running=0
for name in "$@"; do
  one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then wait -n; running=$((running - 1)); fi
done
wait
