// Writing a program's output without ever damaging what stands at the target path.
//
// A regular file, or a name that does not exist yet, is written under a hidden
// temporary name beside it and renamed over it by commit, so the target is either the
// complete new file or left as it was; a symlink is followed and the file it names is
// replaced (the link stays). A device, a FIFO, a socket or "-" (standard output) cannot
// be replaced and is written straight; a failed write there is reported like any other.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace glowgrid {

class output_file {
public:
    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file(); // abandons a file that was not committed

    // Opens `target` for writing. Temporary files that killed runs left for the same
    // target are removed first, unless `tidy` is false (a folder only this process
    // writes). False with a one-line reason; nothing is then changed.
    bool open(const std::string& target, std::string& why, bool tidy = true);

    // The descriptor written to: the temporary file, the device or standard output.
    int descriptor() const { return fd_; }
    // True when the target is written straight (no temporary name, no rename).
    bool straight() const { return temporary_.empty(); }
    // The temporary file's path, for a program that writes it by name; empty when straight.
    const std::string& temporary_path() const { return temporary_; }
    // The target as given.
    const std::string& target() const { return target_; }

    // Writes all of `bytes`; false with a one-line reason naming the target.
    bool write(std::span<const std::uint8_t> bytes, std::string& why);

    // Closes the file (a failed close is a failed write) and renames the temporary file
    // over the target. False with a one-line reason; the temporary file is then removed.
    bool commit(std::string& why);

    // Removes the temporary file and leaves the target as it was. Harmless when nothing
    // is open.
    void abandon();

private:
    std::string target_;    // as given
    std::string final_;     // the path renamed over: the target with symlinks followed
    std::string temporary_; // beside final_; empty when written straight
    int fd_ = -1;
};

// The hidden temporary name a run of this process writes `file` under:
// ".NAME.partial-PID" beside it. A long NAME is shortened and marked with a hash of the
// whole, so the result always fits in 255 bytes.
std::string partial_name(const std::string& file);

// Removes the temporary files and folders that runs of ours left beside `file` when they
// were killed: hidden ".NAME.partial-PID" entries whose process is no longer alive.
void remove_stale_partials(const std::string& file);

// Ends the program's writing to standard output: flushes and closes it, and says in one
// line on standard error (prefixed with `program`) when a write or the close failed, for
// example on a full disk or a closed pipe. False then.
bool close_standard_output(const char* program);

// The exit status of a program whose output could not be written.
inline constexpr int write_failed_status = 5;

} // namespace glowgrid
