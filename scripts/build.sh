#!/usr/bin/env bash
# Configures and builds into build/ (or $KD_BUILD_DIR); arguments go to cmake's configure step
# (for example -DKD_SANITIZE=ON). The sanitizer option is always given, OFF unless the arguments
# say otherwise, so that a build folder once configured for the sanitizer build does not stay so.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${KD_BUILD_DIR:-build}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKD_SANITIZE=OFF "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
