#include "outputs/cid_store.h"

#include "host_io/output_file.h"
#include "host_io/small_file.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace glowgrid {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Creates every missing folder on the way to `file`.
void make_parent_folders(const std::string& file) {
    for (std::size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1))
        mkdir(file.substr(0, slash).c_str(), 0755);
}

// An id file holds one line of 37 bytes; anything much longer is not one. The machine id
// is 33.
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

// 64-bit FNV-1a, twice with different seeds, over the machine id and the user id: a
// UUID that is the same for this user on this machine at every start.
bool derived_cid(uuid& id) {
    const std::optional<std::string> line = first_line("/etc/machine-id");
    if (!line || line->empty()) return false;
    std::string machine = *line;
    machine += ":" + std::to_string(getuid()) + ":e131";
    for (int half = 0; half < 2; ++half) {
        std::uint64_t hash = 0xcbf29ce484222325ull ^ static_cast<std::uint64_t>(half);
        for (const char c : machine) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        for (int i = 0; i < 8; ++i) id[static_cast<std::size_t>(8 * half + i)] = static_cast<std::uint8_t>(hash >> (8 * i));
    }
    id[6] = static_cast<std::uint8_t>((id[6] & 0x0f) | 0x80); // version 8: made by its own rule
    id[8] = static_cast<std::uint8_t>((id[8] & 0x3f) | 0x80);
    return true;
}

} // namespace

bool parse_uuid_text(std::string_view text, uuid& id) {
    if (text.size() != 36) return false;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return false;
            ++i;
            continue;
        }
        const int high = hex_value(text[i]);
        const int low = hex_value(text[i + 1]);
        if (high < 0 || low < 0) return false;
        id[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return byte == 16;
}

std::string uuid_text(const uuid& id) {
    std::string text;
    char digits[3];
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        std::snprintf(digits, sizeof digits, "%02x", id[i]);
        text += digits;
    }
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
        uuid fresh{};
        if (getrandom(fresh.data(), fresh.size(), 0) == static_cast<ssize_t>(fresh.size())) {
            fresh[6] = static_cast<std::uint8_t>((fresh[6] & 0x0f) | 0x40); // version 4: random
            fresh[8] = static_cast<std::uint8_t>((fresh[8] & 0x3f) | 0x80);
            if (write_cid(path, fresh)) {
                id = fresh;
                return true;
            }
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
