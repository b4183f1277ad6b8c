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
here=$(cd "$(dirname "$0")" && pwd)
command -v ardour7-lua >/dev/null || { echo "check-presets: ardour7-lua is missing (apt-get install ardour)"; exit 2; }

rm -rf "$scratch"
mkdir -p "$scratch/home/.vst3" "$scratch/home/.config/ardour7" "$scratch/documents" "$scratch/run"
scratch=$(cd "$scratch" && pwd)
export HOME="$scratch/home" VS_DOCUMENTS_DIR="$scratch/documents" VS_REGISTRY_FILE="$scratch/registry.json"

bundle="$HOME/.vst3/Venue Simulacrum.vst3"
cp -r "$build/VenueSimulacrum_artefacts/Release/VST3/Venue Simulacrum.vst3" "$bundle"
"$build/tools/content-factory" build --out "$scratch/factory" >/dev/null
python3 -c 'import json, sys; json.dump({"InstallFolder": sys.argv[1]}, open(sys.argv[2], "w"))' "$scratch/factory" "$VS_REGISTRY_FILE"

# The preset files, where a VST3 host looks for a user's presets: the default room (the studio),
# and the hall (room 3 of the factory set) in a copy of the host's state.
presets="$HOME/.vst3/presets/ORVANE/Venue Simulacrum"
mkdir -p "$presets"
"$build/tools/vst3-host" "$bundle" --seconds 0.1 --save-state "$scratch/studio.state" --save-preset "$presets/Studio.vstpreset" >/dev/null
python3 "$here/select_room.py" "$scratch/studio.state" "$scratch/hall.state" 3
"$build/tools/vst3-host" "$bundle" --seconds 0.1 --load-state "$scratch/hall.state" --save-preset "$presets/Hall.vstpreset" >/dev/null

# Ardour's dummy audio backend (hidden by default) plays impulses into the capture ports; the
# plug-in goes into Ardour's cache of VST3 plug-ins.
cat > "$HOME/.config/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
XML
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$bundle"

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
