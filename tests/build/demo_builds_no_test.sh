#!/usr/bin/env bash
# Asks the Makefile which targets `make demo` builds, then asks this build's
# dependency graph for everything those targets need: no test object may be
# among them, and every program the README promises must be.
set -euo pipefail
src=$1 bin=$2 ninja=$3
targets=$(make -s -n -C "$src" build BUILD_DIR=unused | sed -n 's/.*--target //p')
if [ -z "$targets" ]; then
  echo "make build names no targets: it would build everything"; exit 1
fi
for program in kiv_cli kivemu KIV kiv kiv_storelib; do
  grep -qw -- "$program" <<<"$targets" || { echo "make build leaves out $program"; exit 1; }
done
# shellcheck disable=SC2086
tests=$("$ninja" -C "$bin" -t inputs $targets | grep -E '^tests/.*\.o$' || true)
if [ -n "$tests" ]; then
  echo "make build would compile test objects:"; echo "$tests" | head; exit 1
fi
echo "make build: $targets; no test object"
