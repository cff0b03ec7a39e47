#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer into build-fuzz/ (or $KD_BUILD_DIR) and runs one
# of them on a copy of its seed corpus for a while: bash scripts/fuzz.sh packet 300
# Targets: packet, value_of_str, rtf, execute, load. A crash is written to build-fuzz/crashes/<name>/;
# once understood it belongs in tests/fuzz/corpus/<name>/, where every build replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?which fuzz target}
seconds=${2:-300}
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -y
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
bash scripts/deps.sh
dir=${KD_BUILD_DIR:-build-fuzz}
mkdir -p "$dir"
# Absolute paths: the load target moves into a folder of its own at start.
dir=$(cd "$dir" && pwd)
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKD_FUZZ=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target "fuzz_$name"
work="$dir/corpus/$name"
crashes="$dir/crashes/$name"
mkdir -p "$work" "$crashes"
cp -n tests/fuzz/corpus/"$name"/* "$work"/ 2>/dev/null || true
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
dict=()
[ -f "tests/fuzz/$name.dict" ] && dict=(-dict="$(pwd)/tests/fuzz/$name.dict")
"$dir/bin/fuzz_$name" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix="$crashes/" "$work"
