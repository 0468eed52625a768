// The E1.31 source id (CID) of this installation: one UUID, the same across restarts,
// so receivers see one source and not a new one per start.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace glowgrid {

using uuid = std::array<std::uint8_t, 16>;

// "8-4-4-4-12" hex text to bytes; false when it is not that.
bool parse_uuid_text(std::string_view text, uuid& id);
std::string uuid_text(const uuid& id);

// Where the id is kept when no cid-file is given: $XDG_STATE_HOME/glowgrid/e131-cid, or
// ~/.local/state/glowgrid/e131-cid without XDG_STATE_HOME; empty when neither HOME nor
// XDG_STATE_HOME is set.
std::string default_cid_file();

// The id kept in `file` (empty: the default place). The first call writes a new random
// (version 4) UUID there, creating the folders: readable by this user only, through a
// temporary name and a rename. Only a small regular file is read; when the file is
// anything else (a device, a FIFO), holds no id, or cannot be written, the id is derived
// from this machine's id (its keyed hash for this application, never the id itself) and
// the user id instead, which is as stable, and `note` says so in one line; false only
// when neither works (a derived id needs libsystemd and /etc/machine-id).
bool installation_cid(const std::string& file, uuid& id, std::string& note);

} // namespace glowgrid
