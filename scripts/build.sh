#!/usr/bin/env bash
# Configures and builds into build/ (or $KD_BUILD_DIR); arguments go to cmake's configure step
# (for example -DKD_SANITIZE=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${KD_BUILD_DIR:-build}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
