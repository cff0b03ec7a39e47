#!/usr/bin/env bash
# Installs what is missing and builds; the program itself comes with the frame window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
echo "Built. The program's frame window is not part of this build yet."
