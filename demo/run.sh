#!/usr/bin/env bash
# Runs the demo: bash demo/run.sh [ENGINE] (the release build by default). A checkout
# holds only the defaults of the demo's settings; the engine keeps the player's in
# "autoexec.cfg", made from the defaults on the first run and ignored by git.
set -euo pipefail
engine=$(realpath "${1:-$(dirname "$0")/../build/release/engine}")
cd "$(dirname "$0")"
[ -e autoexec.cfg ] || cp defaults.cfg autoexec.cfg
# Without a sound device the engine runs silent and says why only in boot.log; say it
# on the terminal too. The audio device is opened before start-up completes.
rm -f boot.log
(
  for ((i = 0; i < 1200; i++)); do
    kill -0 $$ 2>/dev/null || exit 0
    # The end of start-up is read first: once it is there, so is any audio failure.
    started=0
    grep -qF 'startup complete' boot.log 2>/dev/null && started=1
    line=$(grep -m1 -F 'AudioSDLSetPrimary: Unable to open audio' boot.log 2>/dev/null || true)
    if [ -n "$line" ]; then
      echo "demo: runs without sound, as no sound device could be opened (boot.log: ${line#bt!: })" >&2
      exit 0
    fi
    [ "$started" = 0 ] || exit 0
    sleep 0.1
  done
) &
exec "$engine"
