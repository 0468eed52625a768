// The image archive "data/images.pak": its directory and its decompressed data block,
// read once at start and kept until release.
#pragma once

namespace show {

// Reads and decompresses the archive file.
void archive_load();

// Releases the directory and the data block.
void archive_release();

} // namespace show
