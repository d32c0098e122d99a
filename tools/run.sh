#!/bin/sh
# Installs what is missing, builds and starts Vantor.
set -e
cd "$(dirname "$0")/.."
sh tools/build.sh
exec build/vantor "$@"
