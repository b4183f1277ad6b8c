#!/usr/bin/env bash
# The editor's first opening in fresh processes: opens it in the headless host on a virtual display
# with the factory content set installed, once per process, and prints each run's figures and their
# medians (from the request to the first frame on the screen, with the message thread's processor
# time, the memory added and what of it stayed after closing).
#   first-opening.sh <vst3-host> <bundle.vst3> <vs-fixtures> <scratch-folder> [runs, default 9]
set -euo pipefail
host=$1 bundle=$2 fixtures=$3 scratch=$4 runs=${5:-9}

rm -rf "$scratch"
mkdir -p "$scratch/documents" "$scratch/home"
"$fixtures" content-set --out "$scratch/factory" >/dev/null
printf '{ "InstallFolder": "%s" }\n' "$scratch/factory" > "$scratch/registry.json"

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: > "$scratch/runs.txt"
for run in $(seq "$runs"); do
  output=$(VS_DOCUMENTS_DIR="$scratch/documents" VS_REGISTRY_FILE="$scratch/registry.json" HOME="$scratch/home" \
           xvfb-run -a -s "-screen 0 1280x800x24" "$host" "$bundle" --seconds 1 --settle 1 --editor 1 2>&1 || true)
  line=$(grep "editor: showing after" <<< "$output" | tr -d '\n')$(grep "editor: closed" <<< "$output" | sed 's/^editor:/;/')
  grep -q "showing after.*closed, memory" <<< "$line" || { echo "$output"; echo "first-opening: run $run did not open and close the editor"; exit 1; }
  echo "$run: $line"
  echo "$line" >> "$scratch/runs.txt"
done

shown=$(sed -E 's/.*showing after ([0-9.]+) ms.*/\1/' "$scratch/runs.txt" | median)
cpu=$(sed -E 's/.*from the request \(message thread CPU ([0-9.]+) ms.*/\1/' "$scratch/runs.txt" | median)
memory=$(sed -E 's/.*memory ([0-9.]+) MB added.*/\1/' "$scratch/runs.txt" | median)
kept=$(sed -E 's/.*closed, memory (-?[0-9.]+) MB above.*/\1/' "$scratch/runs.txt" | median)
echo "first-opening: median of $runs: first frame $shown ms after the request, message thread CPU $cpu ms," \
     "memory $memory MB added, $kept MB above the start after closing"
