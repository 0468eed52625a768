// The file is written front to back with room for the header and the block index its
// planned frames need; finish writes the header over that room. A recording cut short
// has fewer blocks than planned: its data is moved down to follow the shorter index, so
// that every block the index names is one that exists.
#include "recorder/sequence_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace glowgrid {
namespace {

constexpr std::size_t header_size = 32;
constexpr std::size_t index_entry_size = 8;
constexpr std::size_t most_blocks = 255;
constexpr std::size_t block_bytes = 64 * 1024; // a block's frames at least, uncompressed
constexpr int compression_level = ZSTD_CLEVEL_DEFAULT;
constexpr std::uint8_t major_version = 2;
constexpr std::uint8_t zstd_compression = 1;

void put_le(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A variable header: its length (these four bytes included), its two-letter code, and
// its text with a closing zero.
void add_variable(std::vector<std::uint8_t>& out, const char code[2], const std::string& text) {
    const std::size_t at = out.size();
    out.resize(at + 4 + text.size() + 1, 0);
    put_le(out, at, 4 + text.size() + 1, 2);
    out[at + 2] = static_cast<std::uint8_t>(code[0]);
    out[at + 3] = static_cast<std::uint8_t>(code[1]);
    std::memcpy(out.data() + at + 4, text.data(), text.size());
}

std::string system_error(const std::string& target, const char* doing) {
    return "cannot " + std::string(doing) + " " + target + ": " + std::strerror(errno);
}

} // namespace

bool sequence_file::open(const std::string& target, const sequence_format& format, std::string& why) {
    format_ = format;
    frames_ = 0;
    blocks_.clear();
    if (format.channel_count == 0 || format.step_ms < 1 || format.step_ms > 255) {
        why = "a sequence needs channels and a step of 1 to 255 ms";
        return false;
    }
    // Looked at before opening: a FIFO would wait for its reader.
    struct stat info {};
    if (stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        why = "cannot record a sequence to " + target +
              ": it is completed by writing its header last, which needs a regular file or a new name";
        return false;
    }
    if (!file_.open(target, why)) return false;
    const std::uint64_t planned = std::max<std::uint32_t>(format.planned_frames, 1);
    const std::uint64_t per_block = std::max<std::uint64_t>(1, block_bytes / format.channel_count);
    if (format.compressed) {
        frames_per_block_ = static_cast<std::uint32_t>(std::max(per_block, (planned + most_blocks - 1) / most_blocks));
        reserved_blocks_ = static_cast<std::size_t>((planned + frames_per_block_ - 1) / frames_per_block_);
    } else {
        frames_per_block_ = static_cast<std::uint32_t>(per_block); // only the writes' size
        reserved_blocks_ = 0;
    }
    block_.clear();
    block_.reserve(static_cast<std::size_t>(frames_per_block_) * format.channel_count);
    using namespace std::chrono;
    unique_id_ = static_cast<std::uint64_t>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
    if (!file_.write(header_bytes(reserved_blocks_), why)) {
        file_.abandon();
        return false;
    }
    return true;
}

std::vector<std::uint8_t> sequence_file::header_bytes(std::size_t blocks) const {
    std::vector<std::uint8_t> out(header_size + index_entry_size * blocks, 0);
    const std::size_t variables_at = out.size();
    add_variable(out, "mf", "");
    add_variable(out, "sp", format_.producer);
    // The frames start at a multiple of four, as readers expect.
    out.resize((out.size() + 3) / 4 * 4, 0);
    std::memcpy(out.data(), "PSEQ", 4);
    put_le(out, 4, out.size(), 2);       // where the frames start
    out[6] = 0;                          // minor version
    out[7] = major_version;
    put_le(out, 8, variables_at, 2);     // where the variable headers start
    put_le(out, 10, format_.channel_count, 4);
    put_le(out, 14, frames_, 4);
    out[18] = static_cast<std::uint8_t>(format_.step_ms);
    out[20] = format_.compressed ? zstd_compression : 0;
    out[21] = static_cast<std::uint8_t>(format_.compressed ? blocks : 0);
    put_le(out, 24, unique_id_, 8);
    for (std::size_t i = 0; i < blocks && i < blocks_.size(); ++i) {
        put_le(out, header_size + index_entry_size * i, blocks_[i].first_frame, 4);
        put_le(out, header_size + index_entry_size * i + 4, blocks_[i].length, 4);
    }
    return out;
}

bool sequence_file::add(std::span<const std::uint8_t> frame, std::string& why) {
    block_.insert(block_.end(), frame.begin(), frame.begin() + format_.channel_count);
    ++frames_;
    if (block_.size() < static_cast<std::size_t>(frames_per_block_) * format_.channel_count) return true;
    return write_block(why);
}

bool sequence_file::write_block(std::string& why) {
    if (block_.empty()) return true;
    if (!format_.compressed) {
        const bool written = file_.write(block_, why);
        block_.clear();
        return written;
    }
    if (blocks_.size() == reserved_blocks_) {
        why = "a sequence of " + std::to_string(format_.planned_frames) + " frames got more";
        return false;
    }
    packed_.resize(ZSTD_compressBound(block_.size()));
    const std::size_t length =
        ZSTD_compress(packed_.data(), packed_.size(), block_.data(), block_.size(), compression_level);
    if (ZSTD_isError(length) != 0) {
        why = std::string("cannot compress a block of the sequence: ") + ZSTD_getErrorName(length);
        return false;
    }
    const auto frames_in_block = static_cast<std::uint32_t>(block_.size() / format_.channel_count);
    blocks_.push_back({frames_ - frames_in_block, static_cast<std::uint32_t>(length)});
    block_.clear();
    return file_.write(std::span<const std::uint8_t>(packed_).first(length), why);
}

bool sequence_file::finish(std::string& why) {
    if (!write_block(why)) {
        file_.abandon();
        return false;
    }
    const int fd = file_.descriptor();
    const std::size_t reserved_offset = header_bytes(reserved_blocks_).size();
    const std::vector<std::uint8_t> header = header_bytes(blocks_.size());
    if (header.size() < reserved_offset) {
        // Cut short: the blocks move down to follow the shorter index, front first.
        std::uint64_t data = 0;
        for (const block_entry& b : blocks_) data += b.length;
        // The file is open for writing only; it is read back through a descriptor of its own.
        const int reading = ::open(file_.temporary_path().c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<std::uint8_t> chunk(1 << 20);
        for (std::uint64_t moved = 0; moved < data;) {
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), data - moved));
            const ssize_t got = pread(reading, chunk.data(), wanted, static_cast<off_t>(reserved_offset + moved));
            if (got <= 0 || pwrite(fd, chunk.data(), static_cast<std::size_t>(got),
                                   static_cast<off_t>(header.size() + moved)) != got) {
                why = system_error(file_.target(), "move the frames of");
                if (reading >= 0) ::close(reading);
                file_.abandon();
                return false;
            }
            moved += static_cast<std::uint64_t>(got);
        }
        ::close(reading);
        if (ftruncate(fd, static_cast<off_t>(header.size() + data)) != 0) {
            why = system_error(file_.target(), "shorten");
            file_.abandon();
            return false;
        }
    }
    if (pwrite(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) {
        why = system_error(file_.target(), "write the header of");
        file_.abandon();
        return false;
    }
    return file_.finish(why);
}

} // namespace glowgrid
