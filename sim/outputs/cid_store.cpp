#include "outputs/cid_store.h"

#include "host_io/output_file.h"
#include "host_io/small_file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>
#if GLOWGRID_HAVE_SYSTEMD
#include <systemd/sd-id128.h>
#endif

#include <cstdlib>
#include <cstring>
#include <optional>

namespace glowgrid {
namespace {

// Creates every missing folder on the way to `file`.
void make_parent_folders(const std::string& file) {
    for (std::size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1))
        mkdir(file.substr(0, slash).c_str(), 0755);
}

// An id file holds one line of 37 bytes; anything much longer is not one.
constexpr std::size_t most_id_bytes = 4096;

// The first line of a small regular file; nothing for anything else (a device, a FIFO,
// a file too long to be what it should), with what is wrong in `problem` when the file
// is there but not one to read.
std::optional<std::string> first_line(const std::string& file, std::string* problem = nullptr) {
    const small_file read = read_small_file(file, most_id_bytes);
    if (read.fault == small_file_fault::none) return read.text.substr(0, read.text.find('\n'));
    if (problem != nullptr && read.fault != small_file_fault::cannot_open)
        *problem = small_file_problem(read, most_id_bytes, "an id file");
    return std::nullopt;
}

bool read_cid(const std::string& file, uuid& id, std::string& problem) {
    const std::optional<std::string> line = first_line(file, &problem);
    return line && parse_uuid_text(*line, id);
}

// Written as every output file of ours is: under a fresh temporary name beside it, which
// is never opened through a link planted there, then renamed over it, so a crash never
// leaves half an id. Only this user reads it (0600).
bool write_cid(const std::string& file, const uuid& id) {
    // Only a regular file is replaced: a FIFO or a device would be written straight, and
    // a FIFO waits for a reader.
    struct stat info{};
    if (stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return false;
    make_parent_folders(file);
    output_file out;
    std::string why;
    if (!out.open(file, why) || out.straight()) return false;
    const std::string text = uuid_text(id) + "\n";
    return fchmod(out.descriptor(), 0600) == 0 &&
           out.write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, why) && out.finish(why);
}

// The id this user has on this machine at every start: the machine id's own keyed hash
// for this application (as machine-id(5) asks, so the machine id itself is never sent),
// the application's id told apart by the user id. False without libsystemd or without a
// machine id.
bool derived_cid(uuid& id) {
#if GLOWGRID_HAVE_SYSTEMD
    // glowgrid's E1.31 source, a fixed random UUID of its own.
    constexpr uuid glowgrid_e131 = {0xe1, 0x84, 0x08, 0x24, 0x56, 0x93, 0x4f, 0xb6,
                                    0x94, 0x6c, 0x06, 0x10, 0xf9, 0xfb, 0x7b, 0xcf};
    sd_id128_t application{};
    std::memcpy(application.bytes, glowgrid_e131.data(), glowgrid_e131.size());
    const auto user = static_cast<std::uint32_t>(getuid());
    for (int i = 0; i < 4; ++i) application.bytes[12 + i] ^= static_cast<std::uint8_t>(user >> (8 * i));
    sd_id128_t derived{};
    if (sd_id128_get_machine_app_specific(application, &derived) < 0) return false;
    std::memcpy(id.data(), derived.bytes, id.size());
    return true;
#else
    (void)id;
    return false;
#endif
}

} // namespace

bool parse_uuid_text(std::string_view text, uuid& id) {
    // libuuid reads up to a NUL: a longer text, or one with a NUL inside, is no UUID.
    if (text.size() != 36 || text.find('\0') != std::string_view::npos) return false;
    const std::string terminated(text);
    uuid_t parsed;
    if (uuid_parse(terminated.c_str(), parsed) != 0) return false;
    std::memcpy(id.data(), parsed, id.size());
    return true;
}

std::string uuid_text(const uuid& id) {
    uuid_t bytes;
    std::memcpy(bytes, id.data(), id.size());
    char text[37];
    uuid_unparse_lower(bytes, text);
    return text;
}

std::string default_cid_file() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return std::string(state) + "/glowgrid/e131-cid";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/glowgrid/e131-cid";
    return {};
}

bool installation_cid(const std::string& file, uuid& id, std::string& note) {
    note.clear();
    const std::string path = file.empty() ? default_cid_file() : file;
    std::string problem;
    if (!path.empty()) {
        if (read_cid(path, id, problem)) return true;
        uuid_t random;
        uuid_generate_random(random);
        uuid fresh{};
        std::memcpy(fresh.data(), random, fresh.size());
        if (write_cid(path, fresh)) {
            id = fresh;
            return true;
        }
    }
    const std::string where = "'" + path + "'" + (problem.empty() ? "" : " (" + problem + ")");
    if (!derived_cid(id)) {
        note = "cannot keep an E1.31 source id in " + where + " nor derive one from /etc/machine-id";
        return false;
    }
    note = "cannot keep an E1.31 source id in " + where + "; using one derived from /etc/machine-id";
    return true;
}

} // namespace glowgrid
