#!/usr/bin/env bash
# Builds the whole program and its tests under AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (or $KD_BUILD_DIR) and runs every test there, headless; any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
export KD_BUILD_DIR=${KD_BUILD_DIR:-build-asan}
bash scripts/build.sh -DKD_SANITIZE=ON
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# LeakSanitizer stays on with no suppressions: every test program frees its application and windows,
# and the fuzz replays tear down what their init hook made, so a leak report is a leak of ours.
ctest --test-dir "$KD_BUILD_DIR" --output-on-failure -j "$(nproc)"
