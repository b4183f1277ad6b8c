# Sourced by the checks of this folder with $build and $scratch set: makes a scratch home with the
# built bundle, the factory set and two VST3 preset files (the studio and the hall, room 3 of the
# factory set) where a VST3 host looks for a user's presets, and has Ardour know the plug-in. Sets
# $bundle, $presets and $here.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v ardour7-lua >/dev/null || { echo "ardour-check: ardour7-lua is missing (apt-get install ardour)"; exit 2; }

rm -rf "$scratch"
mkdir -p "$scratch/home/.vst3" "$scratch/home/.config/ardour7" "$scratch/documents" "$scratch/run"
scratch=$(cd "$scratch" && pwd)
export HOME="$scratch/home" VS_DOCUMENTS_DIR="$scratch/documents" VS_REGISTRY_FILE="$scratch/registry.json"

bundle="$HOME/.vst3/Venue Simulacrum.vst3"
cp -r "$build/VenueSimulacrum_artefacts/Release/VST3/Venue Simulacrum.vst3" "$bundle"
"$build/tools/content-factory" build --out "$scratch/factory" >/dev/null
python3 -c 'import json, sys; json.dump({"InstallFolder": sys.argv[1]}, open(sys.argv[2], "w"))' "$scratch/factory" "$VS_REGISTRY_FILE"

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
