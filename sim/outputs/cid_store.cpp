#include "outputs/cid_store.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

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

bool read_cid(const std::string& file, uuid& id) {
    std::ifstream in(file);
    std::string text;
    return in && std::getline(in, text) && parse_uuid_text(text, id);
}

// Writes through a temporary file and a rename, so a crash never leaves half an id.
bool write_cid(const std::string& file, const uuid& id) {
    make_parent_folders(file);
    const std::string partial = file + ".partial";
    const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string text = uuid_text(id) + "\n";
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(partial.c_str(), file.c_str()) != 0) {
        unlink(partial.c_str());
        return false;
    }
    return true;
}

// 64-bit FNV-1a, twice with different seeds, over the machine id and the user id: a
// UUID that is the same for this user on this machine at every start.
bool derived_cid(uuid& id) {
    std::ifstream in("/etc/machine-id");
    std::string machine;
    if (!in || !std::getline(in, machine) || machine.empty()) return false;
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
    if (!path.empty()) {
        if (read_cid(path, id)) return true;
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
    if (!derived_cid(id)) {
        note = "cannot keep an E1.31 source id in '" + path + "' nor derive one from /etc/machine-id";
        return false;
    }
    note = "cannot keep an E1.31 source id in '" + path + "'; using one derived from /etc/machine-id";
    return true;
}

} // namespace glowgrid
