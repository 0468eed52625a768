#include "archive/images.h"

namespace show {

void prepare_images() {}

} // namespace show
