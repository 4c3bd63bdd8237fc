/* Loads a MIDI file with libsmf (Debian libsmf-dev) and prints the seconds smf_load took and
 * the number of events it read. Built by bench/midi_peer_load_times.sh when libsmf is there;
 * not part of the build. */
#include <smf.h>
#include <stdio.h>
#include <time.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: smf_load_time FILE.mid\n");
        return 2;
    }
    struct timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    smf_t* smf = smf_load(argv[1]);
    clock_gettime(CLOCK_MONOTONIC, &b);
    if (!smf) return 1;
    printf("%.3f %d\n", (double)(b.tv_sec - a.tv_sec) + (double)(b.tv_nsec - a.tv_nsec) / 1e9,
           smf->number_of_tracks);
    /* No smf_delete: for a large file it takes far longer than the load (a minute for a
     * million notes), and the process ends here anyway. */
    fflush(stdout);
    return 0;
}
