#include "archive/archive.h"

namespace show {

void archive_load() {}
void archive_release() {}

} // namespace show
