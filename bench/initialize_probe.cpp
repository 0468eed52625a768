// One fresh host's start: loads libshowcore.so as glowgrid does, calls main_initialize
// once and prints what that one call took, in the working directory (where the show
// finds data/images.pak) and with the environment it was given:
//
//   initialize_probe LIBRARY      prints "<nanoseconds> <minor page faults>"
//
// bench/start_figures starts it many times; a single run in a warm process would hide
// the first touches of fresh memory that a real start pays.
#include "show_binding/show_binding.h"

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <string>

namespace {

long long now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: initialize_probe LIBRARY\n");
        return 2;
    }
    glowgrid::show_library show;
    std::string why;
    if (!glowgrid::load_show(argv[1], show, why)) {
        std::fprintf(stderr, "initialize_probe: %s\n", why.c_str());
        return 1;
    }
    const long faults_before = minor_faults();
    const long long start = now_ns();
    show.main_initialize();
    const long long took = now_ns() - start;
    const long faults = minor_faults() - faults_before;
    show.main_destroy();
    std::printf("%lld %ld\n", took, faults);
    return 0;
}
