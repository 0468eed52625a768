// A record is read only inside the scope it is given (its folder or the directory), so
// no size field, however large, can send a read outside the directory.
#include "archive/record.h"

#include "runtime/little_endian.h"

#include <cstring>

namespace show {
namespace {

constexpr std::size_t type_and_size = 5;

} // namespace

record_read read_record(std::span<const std::uint8_t> directory, std::size_t offset, std::size_t scope_end) {
    record_read result{record_problem::none, {}};
    const std::size_t left = scope_end - offset;
    if (left < type_and_size) {
        result.problem = record_problem::header_cut;
        return result;
    }
    const std::uint8_t* const start = directory.data() + offset;
    const std::uint32_t size = read_u32_le(directory, offset + 1);
    if (size < type_and_size + 1) {
        result.problem = record_problem::size_below_header;
        return result;
    }
    if (size > left) {
        result.problem = record_problem::overruns_scope;
        return result;
    }
    const auto* const name_start = start + type_and_size;
    const auto* const terminator = static_cast<const std::uint8_t*>(std::memchr(name_start, 0, size - type_and_size));
    if (terminator == nullptr) {
        result.problem = record_problem::name_unterminated;
        return result;
    }
    const auto name_length = static_cast<std::size_t>(terminator - name_start);
    result.record.type = start[0];
    result.record.name = directory.subspan(offset + type_and_size, name_length);
    result.record.payload = directory.subspan(offset + type_and_size + name_length + 1,
                                              size - type_and_size - name_length - 1);
    result.record.end = offset + size;
    return result;
}

} // namespace show
