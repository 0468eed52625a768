/*
 * Tells systemd the service's state, or does nothing when built without GLOWGRID_HAVE_SYSTEMD.
 */
#include "service/notify.h"

#if GLOWGRID_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

namespace glowgrid {
namespace {

void tell([[maybe_unused]] const char* state) {
#if GLOWGRID_HAVE_SYSTEMD
    // The 0 keeps NOTIFY_SOCKET set, so later calls still reach systemd.
    sd_notify(0, state);
#endif
}

} // namespace

void notify_ready() { tell("READY=1\nSTATUS=playing"); }
void notify_reloading() { tell("RELOADING=1\nSTATUS=reading the config file again"); }
void notify_stopping() { tell("STOPPING=1\nSTATUS=stopping"); }

} // namespace glowgrid
