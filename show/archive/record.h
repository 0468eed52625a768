// The records of the archive's directory. A record is type (1 byte), size (32-bit
// little-endian, the whole record), name, a zero byte and the payload; a folder's
// payload is again records, filling it exactly. The loader, the lookup and the image
// preparation all read records through read_record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace show {

inline constexpr std::uint8_t record_folder = 0;
inline constexpr std::uint8_t record_image = 2;

// One record as read from a directory.
struct directory_record {
    std::uint8_t type;
    std::span<const std::uint8_t> name;    // without its zero byte
    std::span<const std::uint8_t> payload;
    std::size_t end;                       // directory offset just past the record
};

enum class record_problem : std::uint8_t {
    none,
    header_cut,        // fewer than 5 bytes left in the scope for type and size
    size_below_header, // size smaller than type, size and an empty name's zero byte
    name_unterminated, // no zero byte ends the name inside the record
    overruns_scope,    // the record runs past the end of its folder or the directory
};

struct record_read {
    record_problem problem;
    directory_record record; // valid when problem is none
};

// Reads the record at `offset` of `directory`, in a scope that ends at `scope_end`
// (offsets from the directory's first byte; offset < scope_end <= directory size).
// Reads nothing outside the scope.
record_read read_record(std::span<const std::uint8_t> directory, std::size_t offset, std::size_t scope_end);

} // namespace show
