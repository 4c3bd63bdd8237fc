"""Live timing of vyr's JACK MIDI under a private dummy server (48 kHz, 256-frame periods):
the spacing error of notes a sequencer plays 100 ms apart, as the receiving client sees their
frames, and the time from a note reaching vyr:midi_in to the follower's accompaniment leaving
vyr:midi_out. Prints the 50th and 99th percentiles and the worst case.

    /usr/bin/python3 bench/live_latency.py build/release/vyr [NOTES]
"""
import os
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "live"))
from livelib import JackServer, Peer  # noqa: E402
from test_jack_midi import check_input, check_playback  # noqa: E402


def main():
    vyr = sys.argv[1]
    notes = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    failures = []
    with tempfile.TemporaryDirectory() as tmp, JackServer() as server:
        peer = Peer(server)
        try:
            check_playback(vyr, server, peer, tmp, failures, notes)
            check_input(vyr, server, peer, tmp, failures, notes)
        finally:
            peer.close()
    for f in failures:
        print(f"  {f}")


if __name__ == "__main__":
    main()
