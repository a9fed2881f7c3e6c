#!/usr/bin/env bash
# Instruction counts per repetition, engine against Lua, under callgrind: each
# side runs its workload at two repetition counts and the difference is
# divided by the difference of the counts, so start-up and set-up drop out.
#   bench/callgrind.sh [BUILD_DIR] [WORKLOAD...]
# BUILD_DIR defaults to build/release; without workloads every row below runs.
set -euo pipefail
build=${1:-build/release}
shift || true
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$build/bench" && pwd)
engine=$(cd "$build" && pwd)/engine
work=$(mktemp -d /tmp/brume_callgrind_XXXXXX)
trap 'rm -rf "$work"' EXIT

# program  workload  reps-low  reps-high  unit  divisor  against: Lua interpreters
# (comma-separated, ":" for a space) or "=WORKLOAD" of the same program. The
# program "engine" is the whole engine, run in a game that interp_bench writes
# for the workload, against the whole Lua process of interp_bench's program.
rows=(
  "event_bench chain 20 220 call 51 lua5.4"
  "event_bench chain_loops 20 220 call 51 lua5.4"
  "event_bench chain_arg 20 220 call 51 lua5.4"
  "interp_bench int_loop 1 3 run 1 lua5.4,luajit:-joff"
  "interp_bench builtin_calls 1 3 run 1 lua5.4"
  "interp_bench strcat 1 3 append 100000 lua5.4"
  "engine strcat_process 0 1 run 1 lua5.4"
  "compile_bench load_10k 1 3 load 1 lua5.4"
  "compile_bench load_100k 1 2 load 1 lua5.4"
  "sstr_bench vocabulary 1 3 string 1000000 =vocabulary_set"
  "sstr_bench distinct 1 3 string 100000 =distinct_set"
  "res_bench res_by_name 100000 300000 lookup 1 =res_by_name_map"
  "image_bench cold_load_500 1 3 image 500 -"
  "image_bench cold_load_2000 1 2 image 2000 -"
  "image_bench cold_load_8000 1 2 image 8000 -"
  "res_bench res_scale_1000 2 6 gui 1000 -"
  "res_bench res_scale_200000 1 2 gui 200000 -"
  "particle_bench particle_update 10 30 particle 10000 =vector_update"
  "particle_bench particle_draw 10 30 particle 10000 =vector_draw"
  "world_bench cull_tree_1000 256 512 cull 1 =cull_scan_1000"
  "world_bench cull_tree_10000 256 512 cull 1 =cull_scan_10000"
  "world_bench cull_tree_100000 256 512 cull 1 =cull_scan_100000"
  "gui_bench gui_walks 10 30 gui 10000 =plain_walks"
  "frame_bench frame 10 30 frame 1 =plain_frame"
  "actor_bench actors_1000 10 30 actor 1000 lua5.4"
  "actor_bench actors_10000 2 6 actor 10000 lua5.4"
)

instructions() {  # command... -> instructions executed
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected :/ { print $4 }'
}

per_rep() {  # low high counter args... (the reps are appended) -> instructions per repetition
  local low=$1 high=$2
  shift 2
  local a b
  a=$("$@" "$low")
  b=$("$@" "$high")
  echo $(((b - a) / (high - low)))
}

engine_instructions() {  # workload reps -> instructions of the engine's whole run of that game
  local dir="$work/game_$1_$2"
  mkdir -p "$dir"
  "$bin/interp_bench" --game "$dir" "$1" "$2"
  (cd "$dir" && echo quit | SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy instructions "$engine")
}

printf '%-14s %-14s %-8s %14s  %s\n' program workload unit engine "against (engine / it)"
for row in "${rows[@]}"; do
  read -r prog name low high unit div luas <<<"$row"
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
  if [ "$prog" = engine ]; then
    q7=$(per_rep "$low" "$high" engine_instructions "$name")
  else
    q7=$(per_rep "$low" "$high" instructions "$bin/$prog" --count "$name")
  fi
  q7=$((q7 / div))
  line=$(printf '%-14s %-14s %-8s %14d' "$prog" "$name" "$unit" "$q7")
  if [[ "$luas" == =* ]]; then
    b=$(per_rep "$low" "$high" instructions "$bin/$prog" --count "${luas#=}")
    b=$((b / div))
    line+=$(awk -v q="$q7" -v l="$b" -v n="${luas#=}" 'BEGIN { printf "  %s %d (%.2fx)", n, l, l ? q / l : 0 }')
  elif [ "$luas" != "-" ]; then
    mkdir -p "$work/$prog"
    "$bin/${prog/#engine/interp_bench}" --lua "$work/$prog"
    for lua in ${luas//,/ }; do
      cmd=(${lua//:/ })
      command -v "${cmd[0]}" >/dev/null || { line+="  ${cmd[*]}: missing"; continue; }
      l=$(cd "$work/$prog" && per_rep "$low" "$high" instructions "${cmd[@]}" "$name.lua")
      l=$((l / div))
      line+=$(awk -v q="$q7" -v l="$l" -v n="${cmd[*]}" 'BEGIN { printf "  %s %d (%.2fx)", n, l, l ? q / l : 0 }')
    done
  fi
  echo "$line"
done
