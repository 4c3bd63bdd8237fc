#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Idempotent: runs apt-get only when a package is missing. apt's own output goes to
# build/install-deps.log; the screen gets one line per step.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    libcairo2-dev libfontconfig-dev fonts-dejavu-core
    python3 python3-mido python3-numpy midicsv
    clang-14 libclang-rt-14-dev
    libsmf-dev bc
    jackd2 libjack-jackd2-dev libasound2-dev python3-jack-client
    # sound: the synth and its SoundFont, JACK and ALSA MIDI, and the tools the tests listen with
    libfluidsynth-dev fluid-soundfont-gm jackd2 libjack-jackd2-dev libasound2-dev
    python3-jack-client aubio-tools
    # windows: GTK 3, and a virtual display with a pointer driver and a screen grabber for tests
    libgtk-3-dev libx11-dev xvfb xdotool imagemagick
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    as_root=(sudo)
else
    echo "missing packages; run as root:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
fi
mkdir -p build
log=build/install-deps.log
: >"$log"
step() {
    local what=$1
    shift
    echo "install-deps: $what"
    if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "$@" >>"$log" 2>&1; then
        echo "install-deps: failed: $what (the last lines of $log follow)" >&2
        tail -n 20 "$log" >&2
        exit 1
    fi
}
step "updating the package lists" apt-get update -qq
step "installing ${#missing[@]} packages: ${missing[*]}" apt-get install -y -qq "${missing[@]}"
echo "install-deps: done (apt's output is in $log)"
