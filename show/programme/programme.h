// The top of the show script: what the panel shows from the first tick on.
#pragma once

namespace show {

// The script's entry. Never returns.
void show_programme();

// Releases the work memory of the effects that the suspended script has started and
// not yet stopped. Called when the library is released, after which the script is
// never resumed; harmless when no effect is running.
void programme_release();

} // namespace show
