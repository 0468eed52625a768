// The top of the show script: what the panel shows from the first tick on.
#pragma once

namespace show {

// The script's entry. Never returns.
void show_programme();

} // namespace show
