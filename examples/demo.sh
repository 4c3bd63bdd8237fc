#!/usr/bin/env bash
# Runs the bundled demo patch through the headless host: examples/demo.sh BUILD_DIR
set -euo pipefail
build=${1:-build/default}
here=$(cd "$(dirname "$0")" && pwd)
exec "$build/vyr" --script "$here/demo.vyr"
