#!/usr/bin/env bash
# Opens the plug-in's editor in the headless host on a virtual display while audio runs, then
# closes it; fails unless the editor opened at its size, closed, and the audio went on.
#   editor-check.sh <vst3-host> <bundle.vst3> <vs-fixtures> <scratch-folder>
# Each run works in a folder of its own below the scratch folder (runs side by side never share
# one), removed when the check passes.
set -euo pipefail
host=$1 bundle=$2 fixtures=$3 scratch="$4/run-$$"

rm -rf "$scratch"
mkdir -p "$scratch/documents" "$scratch/home"
"$fixtures" content-set --out "$scratch/factory" >/dev/null
printf '{ "InstallFolder": "%s" }\n' "$scratch/factory" > "$scratch/registry.json"

output=$(VS_DOCUMENTS_DIR="$scratch/documents" VS_REGISTRY_FILE="$scratch/registry.json" HOME="$scratch/home" \
         xvfb-run -a -s "-screen 0 1280x800x24" "$host" "$bundle" --seconds 1 --settle 1 --editor 3 2>&1) || {
  echo "$output"
  echo "editor-check: the host failed"
  exit 1
}
echo "$output"

for expected in "editor: opened 1096 x 632 in" "editor: showing after" "editor: closed"; do
  grep -q "$expected" <<< "$output" || { echo "editor-check: missing \"$expected\""; exit 1; }
done
# The room renders the test signal: the output is not silent.
grep -Eq "processed: .* peak 0\.[0-9]*[1-9]" <<< "$output" || { echo "editor-check: the audio was silent"; exit 1; }
rm -rf "$scratch"
echo "editor-check: passed"
