#!/bin/sh
# Writes the seeds of the page targets (seeds/page_dump, seeds/status_decode)
# from the pages the emulator serves for rigs/all-models.json: each seed is
# the target's selector bytes followed by one page as a SIM sends it.
#   tests/fuzz/make_page_seeds.sh build-asan/emu/kivemu
set -eu
kivemu=$1
here=$(cd "$(dirname "$0")" && pwd)
rig=$here/../../rigs/all-models.json
state=$(mktemp)
trap 'rm -f "$state"' EXIT
export KIV_EMU_STATE=$state
dump=$here/seeds/page_dump
decode=$here/seeds/status_decode
mkdir -p "$dump" "$decode"

page() { "$kivemu" --rig "$rig" diag "$1" "$2" --raw 2>/dev/null; }
# seed FILE BYTE0 BYTE1 SIM PAGE [SKIP]: two selector bytes, then the page from byte SKIP.
seed() {
  { printf "\\$(printf %03o "$2")\\$(printf %03o "$3")"; page "$4" "$5" | tail -c +$((${6:-0} + 1)); } > "$1"
  [ "$(wc -c < "$1")" -gt 2 ] || rm -f "$1"  # a page this SIM does not serve
}

# Enclosure of each model description, by its place in the model list:
# wrn hrn glr yol plv zas plv_isim.
set -- brisa:0:0x14 marlo:1:0x1d osric:2:0x1d yol:3:0x1d plv:4:0x1d zas:5:0x1d plv_isim:6:0x1d
for entry in "$@"; do
  enc=${entry%%:*}; rest=${entry#*:}; module=${rest%%:*}; phy=${rest#*:}
  seed "$decode/$enc-status" "$module" 0 "$enc.sim0" 2
  seed "$decode/$enc-additional" "$module" 1 "$enc.sim0" 0x0a
  seed "$decode/$enc-phy" "$module" 2 "$enc.sim0" "$phy"
  # Printers: 0 configuration, 1 additional element status, 2 microcode
  # status, 4 PHY status, 5 String In; 6.. the element runs of page 0x02.
  seed "$dump/$enc-configuration" 0 0 "$enc.sim0" 1
  seed "$dump/$enc-additional" 1 0 "$enc.sim0" 0x0a
  seed "$dump/$enc-microcode" 2 0 "$enc.sim0" 0x0e
  seed "$dump/$enc-phy" 4 0 "$enc.sim0" "$phy"
  seed "$dump/$enc-string-in" 5 0 "$enc.sim0" 0x1c
done
# Element runs: the status page past its header and first overall descriptor.
for run in 6 7 8 9 10 11 12 13 14 15 16 17; do
  seed "$dump/plv-run-$run" "$run" 8 plv.sim0 2 12
done
