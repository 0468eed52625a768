// A monotonic clock that stands still, preloaded into glowgrid (LD_PRELOAD) so that a
// dump of the show's loop is the same from run to run: the loop draws its scenes with
// the millisecond clock as part of the seed. Every other clock is the real one.
#include <dlfcn.h>
#include <time.h>

extern "C" int clock_gettime(clockid_t clock, timespec* now) {
    if (clock == CLOCK_MONOTONIC) {
        now->tv_sec = 86400;
        now->tv_nsec = 0;
        return 0;
    }
    using real_clock = int (*)(clockid_t, timespec*);
    static const auto real = reinterpret_cast<real_clock>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real(clock, now);
}
