#!/bin/sh
# Installs what is missing, then configures and builds Vantor in build/.
# Incremental: a second run with nothing changed takes a few seconds.
set -e
cd "$(dirname "$0")/.."
sh tools/install-deps.sh
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build -j "$(nproc)"
