#!/bin/sh
# Installs what is missing, then configures and builds Vantor in build/.
# Incremental: a second run with nothing changed takes a few seconds.
set -e
cd "$(dirname "$0")/.."
sh tools/install-deps.sh
# The compiler cache keys on paths relative to the folder above the source,
# so every clone and work tree beside it shares one cache.
CCACHE_BASEDIR="$(cd .. && pwd)"
CCACHE_NOHASHDIR=1
export CCACHE_BASEDIR CCACHE_NOHASHDIR
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build -j "$(nproc)"
