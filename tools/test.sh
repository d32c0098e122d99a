#!/bin/sh
# Installs what is missing, builds and runs every test: the GoogleTest
# programs of the core, the Qt Test programs of the window (offscreen) and
# the replay of every kept fuzz input.  Ends with ctest's summary.
set -e
cd "$(dirname "$0")/.."
sh tools/build.sh
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure --timeout 300 -j "$(nproc)"
