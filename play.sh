#!/usr/bin/env bash
# Installs what is missing, builds the engine and the demo game, and starts the demo in a window.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
game=build/default/demo/game
if [ ! -d "$game" ]; then
  # No demo game built yet: start the program in an empty game folder.
  game=build/default/empty-game
  mkdir -p "$game"
  ln -sf "$(pwd)/build/default/velora03" "$game/velora03"
fi
cd "$game"
exec ./velora03 -W "$@"
