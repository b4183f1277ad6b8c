#!/usr/bin/env bash
# Loads presets of the built plug-in in Ardour 7.3, the version Debian 12 ships ("apt-get install
# ardour"; neither the build nor CI needs it), through its Lua session tool: VST3 preset files of
# the studio and the hall (written by the headless host) while stopped, and Ardour's own preset
# saved with the hall, loaded while stopped and while playing. Each room is recorded after its load
# and measured (measure.py). Fails if Ardour does not finish within the time limit (it froze),
# refuses a preset, or the wrong room is heard.
#   tools/ardour-check/check-presets.sh <build folder> <scratch folder>
set -euo pipefail
build=$(cd "$1" && pwd) scratch=$2
source "$(dirname "$0")/install.sh"

status=0
CHECK_DIR="$scratch/run" timeout 300 ardour7-lua "$here/preset-check.lua" > "$scratch/ardour.log" 2>&1 || status=$?
grep -E "^(loaded|saved|recording|stopped|still|done)" "$scratch/ardour.log" || true
if [ "$status" -ne 0 ]; then
  [ "$status" -eq 124 ] && echo "check-presets: Ardour did not finish within 300 s: it froze" \
                        || echo "check-presets: Ardour's Lua tool failed ($status), see $scratch/ardour.log"
  exit 1
fi

takes=$(ls "$scratch/run/session/interchange/session/audiofiles/"Take*_B-1%L.wav | sort -V)
# shellcheck disable=SC2086
python3 "$here/measure.py" studio hall studio hall -- $takes
echo "check-presets: passed"
