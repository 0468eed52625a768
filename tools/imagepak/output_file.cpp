/*
 * Takes an output through open, write and commit in order, throwing output_error at the first
 * failure.
 */
#include "output_file.h"

#include "host_io/output_file.h"

namespace imagepak {

void write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    glowgrid::output_file file;
    std::string why;
    if (!file.open(path, why) || !file.write(bytes, why) || !file.commit(why)) throw output_error(why);
}

} // namespace imagepak
