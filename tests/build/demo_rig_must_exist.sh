#!/usr/bin/env bash
# `make demo DEMO_RIG=<file>` runs on that rig, and a rig file that does not
# exist is an error before anything is built, never a run on the host's own
# devices. scripts/demo, given a missing rig, stops as the programs do (20).
set -uo pipefail
src=$1 bin=$2
missing=$bin/no-such-rig.json
out=$(make -s -n -C "$src" demo BUILD_DIR=unused DEMO_RIG="$missing" 2>&1)
status=$?
if [ $status -eq 0 ]; then
  echo "make demo with a missing DEMO_RIG went on:"; echo "$out"; exit 1
fi
grep -qF "DEMO_RIG=$missing: no such rig file" <<<"$out" || { echo "no message naming the rig:"; echo "$out"; exit 1; }
out=$(make -s -n -C "$src" demo BUILD_DIR=unused 2>&1) || { echo "make demo on the demo rig fails:"; echo "$out"; exit 1; }
grep -qF "scripts/demo unused rigs/demo.json" <<<"$out" || { echo "make demo leaves out the demo rig:"; echo "$out"; exit 1; }
out=$("$src/scripts/demo" "$bin" "$missing" 2>&1)
status=$?
if [ $status -ne 20 ] || ! grep -qF "$missing: cannot be read: No such file or directory" <<<"$out"; then
  echo "scripts/demo with a missing rig ended $status:"; echo "$out"; exit 1
fi
echo "a missing DEMO_RIG stops make demo and scripts/demo"
