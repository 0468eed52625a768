#include "text/text.h"

namespace show {

void text_init() {}
void text_shutdown() {}

} // namespace show
