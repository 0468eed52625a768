// Tells systemd how the service is doing, when it runs glowgrid as Type=notify (the
// NOTIFY_SOCKET variable is set). Outside systemd, or in a build without libsystemd,
// these do nothing.
#pragma once

namespace glowgrid {

// The show plays and every output is open: start-up is over.
void notify_ready();

// A reload of the config file begins; notify_ready ends it.
void notify_reloading();

// The service is shutting down.
void notify_stopping();

} // namespace glowgrid
