#!/usr/bin/env bash
# Runs the bundled demo patch through the headless host: examples/demo.sh BUILD_DIR
set -euo pipefail
build=${1:-build/default}
here=$(cd "$(dirname "$0")" && pwd)
# The demo reads the bundled melody and writes its results in BUILD_DIR.
cp "$here/melody.mid" "$build/"
"$build/vyr" --dir "$build" --script "$here/demo.vyr"
# A picture of the module's boxes next to the demo's output: BUILD_DIR/widgets.png.
"$build/vyr" --dir "$build" --script "$here/widgets.vyr"
# Last, the editor window on a short piece, one note selected: BUILD_DIR/editor.png.
exec "$build/vyr" --dir "$build" --script "$here/editor.vyr"
