// The headless runner (first cut).
#include "runtime.h"

int main() {
    vyr::Host host;
    return 0;
}
