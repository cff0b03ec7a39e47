#!/usr/bin/env bash
# Installs what is missing, builds, makes sure the accounting server has a company open and a user
# logged in (the demo company on first use), then starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
dir=$(cd "${KD_BUILD_DIR:-build}" && pwd)
admin="$dir/bin/kelvra-admin"

# The server's own session file: which company is open and who is logged in.
session=${KELVRA_SESSION_FILE:-${XDG_CONFIG_HOME:-$HOME/.config}/Kelvra/session.ini}
# A session stands when it names both a company database that is there and a user.
session_db=""
session_user=""
if [ -f "$session" ]; then
  session_db=$(sed -n 's/^[[:space:]]*[Dd]atabase[[:space:]]*=[[:space:]]*//p' "$session" | head -n 1)
  session_user=$(sed -n 's/^[[:space:]]*[Uu]ser[[:space:]]*=[[:space:]]*//p' "$session" | head -n 1 | tr -d '[:space:]')
fi
if [ -z "$session_db" ] || [ ! -f "$session_db" ] || [ -z "$session_user" ]; then
  demo="${XDG_DATA_HOME:-$HOME/.local/share}/KelvraDovanTxtImp/demo.db"
  mkdir -p "$(dirname "$demo")"
  if [ ! -f "$demo" ]; then
    "$admin" create "$demo" --demo
  fi
  "$admin" login "$demo" ADMIN
  echo "Logged in to the demo company $demo"
fi

# The program runs from its own folder, as it is installed.
cd "$dir/bin"
exec ./KelvraDovanTxtImp
