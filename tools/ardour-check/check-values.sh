#!/usr/bin/env bash
# Loads presets that change the room and the plug-in's values in Ardour 7.3 (Debian 12's "ardour";
# neither the build nor CI needs it) through its Lua session tool (values-check.lua): the hall at
# +9 dB, and the hall at +9 dB switched off, as VST3 preset files and as Ardour's own presets saved
# from them, each loaded from the studio at 0 dB in a session opened afresh, stopped and playing,
# <runs> times. For each load it checks (values.py) that Ardour's values right after the load and a
# second later, the snapshot of the session saved right after the load (Ardour's controls and the
# plug-in's own state) and the level heard afterwards are the preset's. Fails on any that is not,
# or if Ardour does not finish (a freeze).
#   tools/ardour-check/check-values.sh <build folder> <scratch folder> [runs] [stopped|rolling|both]
set -euo pipefail
build=$(cd "$1" && pwd) scratch=$2 runs=${3:-20} when=${4:-both}
source "$(dirname "$0")/install.sh"

# The hall at +9 dB (0.6875 of the volume's range), on and switched off.
"$build/tools/vst3-host" "$bundle" --seconds 0.1 --load-state "$scratch/hall.state" --set Volume=0.6875 \
  --save-preset "$presets/HallLoud.vstpreset" >/dev/null
"$build/tools/vst3-host" "$bundle" --seconds 0.1 --load-state "$scratch/hall.state" --set Volume=0.6875 \
  --set "Plugin State=0" --save-preset "$presets/HallOff.vstpreset" >/dev/null

status=0
limit=$((120 + runs * 200))
CHECK_DIR="$scratch/run" RUNS="$runs" WHEN="$when" timeout "$limit" ardour7-lua "$here/values-check.lua" > "$scratch/ardour.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  [ "$status" -eq 124 ] && echo "check-values: Ardour did not finish within $limit s: it froze" \
                        || echo "check-values: Ardour's Lua tool failed ($status), see $scratch/ardour.log"
  exit 1
fi

python3 "$here/values.py" "$scratch/ardour.log" "$scratch/run/session"
echo "check-values: passed"
