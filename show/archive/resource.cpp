// Lookups see only the records archive_load trusted: those that start before the first
// record it found malformed. read_record still checks every record it reads against its
// scope, so a lookup stays inside the directory whatever the bytes say.
#include "archive/resource.h"

#include "archive/archive.h"

#include <algorithm>

namespace show {
namespace {

constexpr char separator = '\\';

} // namespace

resource find_resource(const char* path) {
    const resource not_found{false, 0, {}};
    if (path == nullptr) return not_found;
    const std::span<const std::uint8_t> directory = archive_directory();
    const std::size_t trusted_end = archive_records_end();
    std::size_t scope_begin = 0;
    std::size_t scope_end = directory.size();
    for (;;) {
        const char* component_end = path;
        while (*component_end != separator && *component_end != '\0') ++component_end;
        const auto length = static_cast<std::size_t>(component_end - path);
        const bool last = *component_end == '\0';

        directory_record match{};
        bool matched = false;
        const std::size_t scan_end = std::min(scope_end, trusted_end);
        for (std::size_t offset = scope_begin; offset < scan_end && !matched;) {
            const record_read read = read_record(directory, offset, scope_end);
            if (read.problem != record_problem::none) return not_found;
            const directory_record& record = read.record;
            if (record.name.size() == length && std::equal(record.name.begin(), record.name.end(),
                                                           reinterpret_cast<const std::uint8_t*>(path))) {
                match = record;
                matched = true;
            }
            offset = record.end;
        }
        if (!matched) return not_found;
        if (last) return {true, match.type, match.payload};
        if (match.type != record_folder) return not_found;
        scope_begin = static_cast<std::size_t>(match.payload.data() - directory.data());
        scope_end = scope_begin + match.payload.size();
        path = component_end + 1;
    }
}

} // namespace show
