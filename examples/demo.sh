#!/usr/bin/env bash
# Runs the bundled demo patch through the headless host: examples/demo.sh BUILD_DIR
set -euo pipefail
build=${1:-build/default}
here=$(cd "$(dirname "$0")" && pwd)
# The demo reads the bundled melody and writes its results in BUILD_DIR.
cp "$here/melody.mid" "$build/"
"$build/vyr" --dir "$build" --script "$here/demo.vyr"
# The phrase and the followed performance on the built-in synth: BUILD_DIR/demo.wav.
echo "== 6. listen: the playback and the followed performance as demo.wav =="
"$build/vyr" --dir "$build" --render "$build/demo.wav" --script "$here/demo_sound.vyr"
echo "demo.wav: $(du -k "$build/demo.wav" | cut -f1) kB (play it with: aplay $build/demo.wav)"
# A picture of the module's boxes next to the demo's output: BUILD_DIR/widgets.png.
echo "== 7. pictures: the module's boxes as widgets.png, the editor as editor.png =="
"$build/vyr" --dir "$build" --script "$here/widgets.vyr"
# Last, the editor window on a short piece, one note selected: BUILD_DIR/editor.png.
exec "$build/vyr" --dir "$build" --script "$here/editor.vyr"
