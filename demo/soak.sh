#!/usr/bin/env bash
# Plays a game at random, as a person would, to find what scripted tests miss: the
# engine runs under a virtual X server and takes seeded random clicks, drags, wheel
# turns and keys at a person's speed. It fails on an end nobody asked for, a line in
# error.log, a sanitizer report, or memory that keeps growing; it then prints the
# seed and the last actions, and the same seed plays the same actions again.
#
#   bash demo/soak.sh [-e ENGINE] [-t SECONDS] [-s SEED] [-n ACTIONS] [-r SECONDS]
#                     [-k] [-x X,Y,W,H]... [-w DIR] [GAME]
#
#   GAME        the game's directory (default: the demo beside this script). It is
#               copied and played in the copy, so the game itself stays as it is.
#   -e ENGINE   the engine (default: build/release/engine of this checkout). An engine
#               built with AddressSanitizer is recognised: its reports are failures,
#               and its memory is not watched (its quarantine grows by design).
#   -t SECONDS  how long to play (default 60)
#   -s SEED     the seed of the random input (default: a new one, printed)
#   -n ACTIONS  stop after that many actions (to replay up to a failure)
#   -r SECONDS  quit the engine (on its standard input) and start it again after
#               each SECONDS of play (default: one run for the whole time)
#   -k          keep going after a failure: start the engine again and count them
#   -x X,Y,W,H  a rectangle of the display where no button is ever pressed: the
#               game's own quit button (the demo's Quit button when GAME is not given)
#   -w DIR      play in DIR (new, or emptied when an earlier soak used it) and keep
#               it afterwards
#
# Never sent: Control or Alt (Ctrl-Q and Alt-Q quit), the window's close button.
# Needs Xvfb and xdotool. Exit status: 0 passed, 1 a failure found, 2 the soak could
# not run (an X server that would not start, no window), 77 a tool is missing.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
engine=$here/../build/release/engine
seconds=60 seed="" maxActions=0 round=0 keepGoing=0 work="" keepWork=0
avoid=()
usage() { sed -n '8,/^set -uo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//' >&2; exit 2; }
while getopts "e:t:s:n:r:kx:w:h" opt; do
  case $opt in
    e) engine=$OPTARG ;;
    t) seconds=$OPTARG ;;
    s) seed=$OPTARG ;;
    n) maxActions=$OPTARG ;;
    r) round=$OPTARG ;;
    k) keepGoing=1 ;;
    x) avoid+=("$OPTARG") ;;
    w) work=$OPTARG keepWork=1 ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -le 1 ] || usage
game=${1:-$here}
# The demo's Quit button: 200 x 40 at (220, 280), with a margin.
[ $# -eq 0 ] && [ ${#avoid[@]} -eq 0 ] && avoid=("214,274,212,52")
for n in "$seconds" "$maxActions" "$round" ${seed:+"$seed"}; do
  [[ $n =~ ^[0-9]+$ ]] || { echo "soak: not a number: $n" >&2; exit 2; }
done
for r in "${avoid[@]}"; do
  [[ $r =~ ^[0-9]+,[0-9]+,[0-9]+,[0-9]+$ ]] || { echo "soak: -x wants X,Y,W,H: $r" >&2; exit 2; }
done
for tool in Xvfb xdotool; do
  command -v $tool >/dev/null 2>&1 || { echo "soak: $tool is not installed" >&2; exit 77; }
done
[ -x "$engine" ] || { echo "soak: no engine at $engine" >&2; exit 2; }
[ -d "$game" ] || { echo "soak: no game directory $game" >&2; exit 2; }
engine=$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")
game=$(cd "$game" && pwd)
[ -n "$seed" ] || seed=$(( ($(date +%s%N) / 1000) % 1000000000 ))
asan=0
LC_ALL=C grep -qa __asan_init "$engine" && asan=1

# ---- The place to play ----
if [ -n "$work" ]; then
  # Only a directory of an earlier soak is emptied.
  if [ -n "$(ls -A "$work" 2>/dev/null)" ] && [ ! -e "$work/actions.log" ]; then
    echo "soak: $work holds files of something else; name a new directory" >&2
    exit 2
  fi
  mkdir -p "$work" && work=$(cd "$work" && pwd) && rm -rf "${work:?}"/*
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/soak.XXXXXX")
fi
play=$work/game
mkdir -p "$play"
cp -a "$game/." "$play/"
rm -f "$play"/*.log
# A checkout of the demo holds only its defaults; demo/run.sh makes the settings file.
[ -e "$play/autoexec.cfg" ] || [ ! -e "$play/defaults.cfg" ] || cp "$play/defaults.cfg" "$play/autoexec.cfg"
setting() { sed -n "s/^set $1 \\([0-9][0-9]*\\)\$/\\1/p" "$play/autoexec.cfg" 2>/dev/null | tail -1; }
displayW=$(setting SCREEN_MAX_X) displayH=$(setting SCREEN_MAX_Y)
displayW=${displayW:-640} displayH=${displayH:-480}
screenW=1024 screenH=768
while [ "$screenW" -lt "$displayW" ] || [ "$screenH" -lt "$displayH" ]; do
  screenW=$((screenW * 2)) screenH=$((screenH * 2))
done
# The full-screen display is drawn centred on the X screen.
offX=$(((screenW - displayW) / 2)) offY=$(((screenH - displayH) / 2))

say() { echo "soak: $*"; }
actionsLog=$work/actions.log
: >"$actionsLog"

# ---- The virtual X server ----
xvfbPid=""
enginePid=""
cleanup() {
  [ -n "$enginePid" ] && kill -9 "$enginePid" 2>/dev/null
  exec 3>&- 2>/dev/null
  [ -n "$xvfbPid" ] && kill "$xvfbPid" 2>/dev/null && wait "$xvfbPid" 2>/dev/null
  [ "$keepWork" = 1 ] || [ "${failures:-0}" -gt 0 ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 2' INT TERM

# Xvfb picks a free display itself and names it once it takes connections; without
# a reset when the last client leaves, a restarted engine finds it as it was.
startX() {
  local attempt
  for ((attempt = 0; attempt < 3; attempt++)); do
    : >"$work/display"
    Xvfb -displayfd 5 -screen 0 "${screenW}x${screenH}x24" -noreset -nolisten tcp \
      5>"$work/display" >>"$work/xvfb.log" 2>&1 &
    xvfbPid=$!
    for _ in $(seq 300); do
      [ -s "$work/display" ] && break
      kill -0 "$xvfbPid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -s "$work/display" ]; then
      DISPLAY=:$(head -1 "$work/display")
      export DISPLAY
      return 0
    fi
    kill "$xvfbPid" 2>/dev/null
    wait "$xvfbPid" 2>/dev/null
    xvfbPid=""
  done
  return 1
}

# ---- Random numbers: Park and Miller's generator, the same in every shell ----
rng=$((seed % 2147483646 + 1))
# R := a number from 0 to $1 - 1
rnd() {
  rng=$((rng * 48271 % 2147483647))
  R=$((rng % $1))
}
# R := a number from $1 to $2
between() {
  rnd $(($2 - $1 + 1))
  R=$(($1 + R))
}
# S := a pause of $1 to $2 milliseconds, in seconds for sleep
pause() {
  between "$1" "$2"
  printf -v S '%d.%03d' $((R / 1000)) $((R % 1000))
}

# ---- The actions ----
inAvoided() {
  local r x y w h
  for r in "${avoid[@]}"; do
    IFS=, read -r x y w h <<<"$r"
    [ "$1" -ge "$x" ] && [ "$1" -lt $((x + w)) ] && [ "$2" -ge "$y" ] && [ "$2" -lt $((y + h)) ] && return 0
  done
  return 1
}
# PX PY := a display point: inside the display, or on the screen around it when $1
# is 1 (display coordinates then run from minus the display's offset).
anyPoint() {
  while :; do
    if [ "$1" = 1 ]; then
      between $((-offX)) $((screenW - offX - 1))
      PX=$R
      between $((-offY)) $((screenH - offY - 1))
      PY=$R
      [ "$PX" -ge 0 ] && [ "$PX" -lt "$displayW" ] && [ "$PY" -ge 0 ] && [ "$PY" -lt "$displayH" ] || return 0
    else
      between 0 $((displayW - 1))
      PX=$R
      between 0 $((displayH - 1))
      PY=$R
      # A hand often ends up at an edge of the display, where pointers and widgets
      # meet their limits: one point in six lies within 12 pixels of one.
      rnd 6
      [ "$R" -eq 0 ] || return 0
      between 0 11
      case $((rng % 4)) in
        0) PX=$R ;;
        1) PX=$((displayW - 1 - R)) ;;
        2) PY=$R ;;
        *) PY=$((displayH - 1 - R)) ;;
      esac
      return 0
    fi
  done
}
# PX PY := a point as anyPoint gives it where a button may be pressed.
pressPoint() {
  local tries
  for ((tries = 0; tries < 50; tries++)); do
    anyPoint "$1"
    inAvoided "$PX" "$PY" || return 0
  done
  PX=0 PY=0
}
# The pointer goes from where it is to (X, Y) in a few steps, as a hand moves it: the
# xdotool commands for that go into M.
glide() {
  local steps i x y
  between 1 4
  steps=$R
  M=""
  for ((i = 1; i <= steps; i++)); do
    x=$((lastX + ($1 - lastX) * i / steps)) y=$((lastY + ($2 - lastY) * i / steps))
    pause 10 40
    M+=" mousemove $((x + offX)) $((y + offY)) sleep $S"
  done
  lastX=$1 lastY=$2
}
lastX=$((displayW / 2)) lastY=$((displayH / 2))
# Letters, digits and a few marks: nothing that needs Control or Alt.
chars=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,
keys=(BackSpace BackSpace Delete Return Tab Home End space Insert)
arrows=(Up Down Left Right)

# Picks the next action from the generator: its description into A, the xdotool
# command into X.
nextAction() {
  local button what n i word key x y
  rnd 100
  what=$R
  button=1
  rnd 10
  [ "$R" -eq 0 ] && button=3
  [ "$R" -eq 1 ] && button=2
  if [ "$what" -lt 34 ]; then
    # A click, now and then a double one, inside the display or around it.
    rnd 8
    pressPoint $((R == 0 ? 1 : 0))
    glide "$PX" "$PY"
    pause 50 180
    n=1
    rnd 6
    [ "$R" -eq 0 ] && n=2
    A="click $button x$n at ($PX,$PY)"
    X="$M"
    for ((i = 0; i < n; i++)); do
      X+=" mousedown $button sleep $S mouseup $button"
      pause 60 140
      X+=" sleep $S"
    done
  elif [ "$what" -lt 48 ]; then
    # A drag: pressed at one point, released at another, inside or across the edge.
    rnd 5
    pressPoint $((R == 0 ? 1 : 0))
    x=$PX y=$PY
    glide "$x" "$y"
    X="$M mousedown $button"
    # The release may land anywhere: the press holds the button it was made on.
    rnd 4
    anyPoint $((R == 0 ? 1 : 0))
    glide "$PX" "$PY"
    X+="$M"
    pause 30 200
    X+=" sleep $S mouseup $button"
    A="drag $button from ($x,$y) to ($PX,$PY)"
  elif [ "$what" -lt 58 ]; then
    # The pointer wanders without a button, now and then off the display.
    rnd 6
    anyPoint $((R == 0 ? 1 : 0))
    glide "$PX" "$PY"
    A="move to ($PX,$PY)"
    X="$M"
  elif [ "$what" -lt 63 ]; then
    # The wheel, a few notches either way, where the pointer is.
    rnd 2
    button=$((4 + R))
    between 1 4
    n=$R
    A="wheel down x$n at ($lastX,$lastY)"
    [ $button = 5 ] || A="wheel up x$n at ($lastX,$lastY)"
    between 60 150
    X="click --repeat $n --delay $R $button"
  elif [ "$what" -lt 73 ]; then
    # Typing a word.
    between 1 8
    n=$R
    word=""
    for ((i = 0; i < n; i++)); do
      rnd ${#chars}
      word+=${chars:R:1}
    done
    between 80 220
    A="type '$word'"
    X="type --delay $R $word"
  elif [ "$what" -lt 81 ]; then
    rnd ${#keys[@]}
    key=${keys[R]}
    pause 40 120
    A="key $key"
    X="keydown $key sleep $S keyup $key"
  elif [ "$what" -lt 93 ]; then
    # An arrow held for a few steps of the hero, now and then with a second one.
    rnd 4
    n=$R
    key=${arrows[n]}
    pause 60 900
    rnd 5
    if [ "$R" -eq 0 ]; then
      rnd 3
      local other=${arrows[(n + 1 + R) % 4]}
      A="keys $key+$other held ${S}s"
      X="keydown $key keydown $other sleep $S keyup $other keyup $key"
    else
      A="key $key held ${S}s"
      X="keydown $key sleep $S keyup $key"
    fi
  elif [ "$what" -lt 97 ]; then
    pause 40 200
    A="key Escape"
    X="keydown Escape sleep $S keyup Escape"
  else
    pause 40 150
    A="key grave (tilde)"
    X="keydown grave sleep $S keyup grave"
  fi
}

# ---- The engine ----
runNo=0
failures=0
asked=0
recent=()
actionNo=0
# The engine's files of this run.
bootLog=$play/boot.log
errorLog=$play/error.log

startEngine() {
  runNo=$((runNo + 1))
  asked=0
  # What an earlier run wrote to error.log was reported then.
  [ -e "$errorLog" ] && cat "$errorLog" >>"$work/error.log.earlier" && rm -f "$errorLog"
  errorSeen=0 sanitizerSeen=0
  rm -f "$bootLog" "$work/stdin"
  mkfifo "$work/stdin"
  : >"$work/engine$runNo.err"
  (
    cd "$play" || exit 2
    # The window class finds the window whatever the program is called.
    exec env SDL_VIDEODRIVER=x11 SDL_VIDEO_X11_WMCLASS=brume-soak \
      SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIODELAY=0 \
      ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}" \
      UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
      "$engine" <"$work/stdin" >"$work/engine$runNo.out" 2>"$work/engine$runNo.err"
  ) &
  enginePid=$!
  exec 3>"$work/stdin"
  memSamples=()
  memStart=$SECONDS
  lastSample=0
  # A loaded machine, or the sanitizer build, stretches the start-up.
  local i
  for i in $(seq 1800); do
    grep -qF 'startup complete' "$bootLog" 2>/dev/null && break
    alive || break
    sleep 0.1
  done
  if ! grep -qF 'startup complete' "$bootLog" 2>/dev/null; then
    ended || fail "the engine did not complete its start-up in 180 seconds"
    return 1
  fi
  local w=""
  for i in 1 2 3; do
    w=$(timeout 60 xdotool search --sync --onlyvisible --class brume-soak 2>/dev/null | head -1)
    [ -n "$w" ] && break
    ended && return 1
  done
  if [ -z "$w" ]; then
    say "the engine's window was not found (files in $work)"
    keepWork=1
    exit 2
  fi
  timeout 10 xdotool windowfocus --sync "$w" 2>/dev/null
  xdotool mousemove $((lastX + offX)) $((lastY + offY))
  return 0
}

# 0 (true) while the engine runs; an engine that ended and is not yet reaped has ended.
alive() {
  local stat
  [ -n "$enginePid" ] && { read -r stat <"/proc/$enginePid/stat"; } 2>/dev/null || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# Reaps an ended (or killed) engine; its exit status in status.
reap() {
  wait "$enginePid" 2>/dev/null
  status=$?
  enginePid=""
}

# 0 (true) when the engine ended, or said it is ending, without being asked; says so.
ended() {
  [ "$asked" = 1 ] && return 1
  if alive && ! grep -qE 'SystemQuit: Normal shutdown|Quitting' "$bootLog" 2>/dev/null; then
    return 1
  fi
  local how="still ending"
  for _ in $(seq 100); do alive || break; sleep 0.1; done
  if ! alive; then
    reap
    how="exit status $status"
  fi
  # The lines up to the first word of the shutdown say what ended it.
  fail "the engine ended without being asked ($how); boot.log, up to its shutdown:" \
    "$(awk '{ l[NR] = $0 } /SystemQuit|Quitting/ && !at { at = NR } END { if (!at) at = NR; for (i = at - 3; i <= at; i++) if (i > 0) print "    " l[i] }' "$bootLog" 2>/dev/null)"
  return 0
}

# Reports one failure with the seed and the last actions.
fail() {
  failures=$((failures + 1))
  echo "soak: FAILURE $failures, engine run $runNo, after action $actionNo, seed $seed: $1"
  shift
  for line in "$@"; do echo "$line"; done
  echo "soak: the last actions (display coordinates; the display is ${displayW}x${displayH} at ($offX,$offY) on the screen):"
  for a in "${recent[@]}"; do echo "    $a"; done
  local replay="bash $0 -s $seed -n $actionNo -t $seconds" r
  [ "$round" -gt 0 ] && replay+=" -r $round"
  for r in "${avoid[@]}"; do replay+=" -x $r"; done
  echo "soak: replay: ${SDL_MOUSE_RELATIVE:+SDL_MOUSE_RELATIVE=$SDL_MOUSE_RELATIVE }$replay -e $engine $game"
}

# 0 (true) when a sanitizer reported or error.log took a line since the last look;
# says so. Looked at after every action, so it starts no program while all is well.
reported() {
  local err=$work/engine$runNo.err size found=1
  if [ "$sanitizerSeen" = 0 ] && [ -s "$err" ] && grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$err"; then
    sanitizerSeen=1
    fail "a sanitizer report (engine$runNo.err):" \
      "$(grep -m1 -E -A14 'ERROR: |runtime error:' "$err" | sed 's/^/    /')"
    found=0
  fi
  if [ -s "$errorLog" ]; then
    size=$(stat -c %s "$errorLog")
    if [ "$size" -gt "$errorSeen" ]; then
      fail "error.log took a line:" "$(tail -c +$((errorSeen + 1)) "$errorLog" | head -5 | sed 's/^/    /')"
      errorSeen=$size
      found=0
    fi
  fi
  return $found
}

# Every two seconds, the engine's own memory (anonymous pages, not the files it maps).
sampleMemory() {
  [ "$asan" = 1 ] && return
  [ $((SECONDS - lastSample)) -ge 2 ] || return
  lastSample=$SECONDS
  local key value kb=""
  { while read -r key value _; do
    [ "$key" = RssAnon: ] && kb=$value
  done <"/proc/$enginePid/status"; } 2>/dev/null
  [ -n "$kb" ] || return
  memSamples+=("$((SECONDS - memStart)) $kb")
  echo "run $runNo, ${memSamples[-1]% *} s: $kb kB" >>"$work/memory.log"
}

# The median of $2 values of the array values from index $1.
median() {
  printf '%s\n' "${values[@]:$1:$2}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# Memory keeps growing when, past the first quarter of the run (loading, caches),
# each quarter of the rest holds more than the one before (by its median) and the
# whole rest grew by half a megabyte: a screen loaded once is one step, a leak grows
# in every quarter.
memoryGrew() {
  [ "$asan" = 1 ] && return 1
  local n=${#memSamples[@]}
  [ "$n" -ge 16 ] || return 1
  local i
  values=()
  for ((i = n / 4; i < n; i++)); do values+=("${memSamples[i]#* }"); done
  local q=$((${#values[@]} / 4)) m=() grew=1
  for i in 0 1 2 3; do m+=("$(median $((i * q)) "$q")"); done
  for i in 1 2 3; do [ $((m[i] - m[i - 1])) -gt 64 ] || grew=0; done
  if [ "$grew" = 1 ] && [ $((m[3] - m[0])) -gt 512 ]; then
    fail "the engine's memory keeps growing: ${m[*]} kB in the quarters of its run past the first (memory.log)"
    return 0
  fi
  return 1
}

# After a failure: the engine goes, with what it still reports on its way out, and
# no key or button stays down for the next one.
dropEngine() {
  asked=1
  if [ -n "$enginePid" ]; then
    kill -9 "$enginePid" 2>/dev/null
    reap
  fi
  exec 3>&- 2>/dev/null
  reported
  xdotool keyup Up keyup Down keyup Left keyup Right keyup Escape keyup grave mouseup 1 mouseup 2 mouseup 3 2>/dev/null
}

# Asks the engine to quit and checks that it ends cleanly.
stopEngine() {
  asked=1
  echo quit >&3 2>/dev/null
  exec 3>&-
  local i
  for i in $(seq 1200); do alive || break; sleep 0.1; done
  if alive; then
    kill -9 "$enginePid" 2>/dev/null
    reap
    fail "the engine did not end within 120 seconds of quit"
    return
  fi
  reap
  reported
  [ "$status" -eq 0 ] || fail "the engine ended with status $status after quit"
}

startX || { say "Xvfb would not start (see $work/xvfb.log)"; keepWork=1; exit 2; }
kind=release
[ "$asan" = 1 ] && kind="AddressSanitizer"
say "seed $seed: $seconds seconds of random input to $game on the $kind engine $engine" \
  "(display $DISPLAY, playing in $work)"
deadline=$((SECONDS + seconds))
stop=0
while [ "$stop" = 0 ]; do
  # The time is play: a start-up, long on a loaded machine, does not count.
  started=$SECONDS
  startEngine
  up=$?
  deadline=$((deadline + SECONDS - started))
  if [ "$up" != 0 ]; then
    dropEngine
    [ "$keepGoing" = 1 ] && [ $SECONDS -lt $deadline ] && continue
    break
  fi
  roundEnd=$deadline
  [ "$round" -gt 0 ] && [ $((SECONDS + round)) -lt "$deadline" ] && roundEnd=$((SECONDS + round))
  broken=0
  while [ $SECONDS -lt $roundEnd ]; do
    if [ "$maxActions" -gt 0 ] && [ "$actionNo" -ge "$maxActions" ]; then
      stop=1
      break
    fi
    nextAction
    actionNo=$((actionNo + 1))
    entry="#$actionNo $A"
    recent+=("$entry")
    [ ${#recent[@]} -le 12 ] || recent=("${recent[@]:1}")
    echo "$entry" >>"$actionsLog"
    # shellcheck disable=SC2086
    xdotool $X 2>>"$work/xdotool.log"
    pause 80 450
    sleep "$S"
    sampleMemory
    if reported || ended; then
      broken=1
      break
    fi
  done
  if [ "$broken" = 1 ]; then
    dropEngine
    [ "$keepGoing" = 1 ] || break
    [ $SECONDS -lt $deadline ] || break
    continue
  fi
  memoryGrew
  stopEngine
  [ $SECONDS -lt $deadline ] || break
done

if [ "$failures" -gt 0 ]; then
  say "FAILED: $failures failure(s) in $actionNo actions over $runNo engine run(s), seed $seed (files in $work)"
  exit 1
fi
say "passed: $actionNo actions over $runNo engine run(s) in $seconds seconds, seed $seed"
exit 0
