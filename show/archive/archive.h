// The image archive "data/images.pak": a 32-bit little-endian directory_size D, the
// directory (D bytes of records, stored as is), packed_size S, unpacked_size U and S
// bytes of LZW stream that decode to the U-byte data block. Read once at start; the
// directory and the data block stay in memory until release.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace show {

// Relative to the current directory.
inline constexpr const char* archive_path = "data/images.pak";

// The archive the show reads: the file named by the environment variable
// SHOWCORE_ARCHIVE (a show of one's own) when it is set, not empty and does not name an
// empty file; else archive_path (the same pointer, so a caller can tell which).
const char* archive_chosen();

// Reads archive_path and loads it with archive_load_from. A missing or unreadable file
// leaves the show without images and prints one line on standard error.
void archive_load();

// archive_load for the file at `path` (the archive tool reads any archive this way).
void archive_load_file(const char* path);

// Loads an archive from the whole file's bytes (tests and the fuzzer call this
// directly), replacing any archive loaded before. Keeps what it can trust and prints one
// line on standard error for each problem, naming `file_name`; a good archive prints
// nothing. With a damaged header or sizes that the file cannot back nothing is kept; a
// malformed record ends the directory there (the records before it stay); an image whose
// header cannot be trusted is left out by prepare_images; a stream that decodes short or
// stops at a bad code leaves the rest of the data block zero.
void archive_load_from(std::span<const std::uint8_t> file, const char* file_name);

// Releases the directory and the data block.
void archive_release();

// Whether an archive is loaded: the last load found its header and sizes sound and kept
// its directory and data block (both may be empty).
bool archive_is_loaded();

// Changes at every release and load, so a module that keeps state about one loaded
// archive (the prepared images) can tell that it is no longer the one loaded.
std::uint32_t archive_generation();

// The directory exactly as the file holds it (empty when nothing is loaded).
std::span<const std::uint8_t> archive_directory();

// Directory offset where the trusted records end: records starting there or later are
// ignored by lookups and preparation. The directory's size when it is well formed.
std::size_t archive_records_end();

// The data block, U bytes (empty when nothing is loaded). After prepare_images each
// trusted image's frames lie in it one after the other.
std::span<const std::uint8_t> archive_data();

// The data block for prepare_images, the only code that writes it after loading.
std::span<std::uint8_t> archive_data_to_prepare();

} // namespace show
