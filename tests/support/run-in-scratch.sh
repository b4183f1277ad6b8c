#!/bin/sh
# Runs one test program with every product folder in a scratch folder of this run alone, below
# the given base: copies of the suites run side by side (on one build folder) never share a user
# folder. The folder is removed when the program passes and kept for a look when it fails.
#   run-in-scratch.sh BASE PROGRAM [ARGUMENTS...]
base=$1
shift
scratch="$base/run-$$"

VS_TEST_SCRATCH="$scratch"
HOME="$scratch/home"
VS_DOCUMENTS_DIR="$scratch/home/Documents"
VS_DATA_DIR="$scratch/data"
VS_CACHE_DIR="$scratch/cache"
VS_REGISTRY_FILE="$scratch/registry.json"
XDG_CONFIG_HOME="$scratch/home/.config"
XDG_CACHE_HOME="$scratch/home/.cache"
XDG_DATA_HOME="$scratch/home/.local/share"
export VS_TEST_SCRATCH HOME VS_DOCUMENTS_DIR VS_DATA_DIR VS_CACHE_DIR VS_REGISTRY_FILE \
       XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME

"$@"
status=$?

if [ "$status" -eq 0 ]; then
    rm -rf "$scratch"
else
    echo "run-in-scratch: the run's folders are kept in $scratch" >&2
fi

exit "$status"
