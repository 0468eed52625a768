#include "host_io/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace glowgrid {
namespace {

// A file name's limit on the file systems we write to.
constexpr std::size_t max_name = 255;
// Room kept for the process id in a temporary name, so the shortened name does not
// depend on the id's length.
constexpr std::size_t pid_digits = 10;
constexpr const char* partial_mark = ".partial-";

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".NAME.partial-" for `name`, NAME shortened and marked with a hash of the whole name
// when the temporary name would not fit otherwise.
std::string partial_prefix(const std::string& name) {
    const std::size_t fixed = 1 + std::strlen(partial_mark) + pid_digits;
    if (name.size() + fixed <= max_name) return "." + name + partial_mark;
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char mark[10];
    std::snprintf(mark, sizeof mark, "~%08x", hash);
    return "." + name.substr(0, max_name - fixed - 9) + mark + partial_mark;
}

// The process id that `entry` carries after `prefix`, or 0 when it is not such a name.
long pid_after(const std::string& entry, const std::string& prefix) {
    if (entry.size() <= prefix.size() || entry.size() > prefix.size() + pid_digits ||
        entry.compare(0, prefix.size(), prefix) != 0)
        return 0;
    long pid = 0;
    for (std::size_t i = prefix.size(); i < entry.size(); ++i) {
        if (entry[i] < '0' || entry[i] > '9') return 0;
        pid = pid * 10 + (entry[i] - '0');
    }
    return pid;
}

bool process_gone(long pid) {
    return pid > 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// `path` with every symlink followed, also when the last one names a file that does not
// exist yet (that file is then created). False with errno set when it cannot be resolved.
bool follow_links(std::string path, std::string& resolved) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st{};
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return false;
            resolved = path;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            resolved = path;
            return true;
        }
        char link[4096];
        const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n < 0) return false;
        const std::string to(link, static_cast<std::size_t>(n));
        path = to[0] == '/' ? to : folder_of(path) + "/" + to;
    }
    errno = ELOOP;
    return false;
}

std::string cannot_write(const std::string& target, int error) {
    return "cannot write " + target + ": " + std::strerror(error);
}

} // namespace

output_file::~output_file() { abandon(); }

bool output_file::open(const std::string& target, std::string& why, bool tidy) {
    abandon();
    target_ = target;
    if (target == "-") {
        fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0) why = "cannot write standard output: " + std::string(std::strerror(errno));
        return fd_ >= 0;
    }
    if (!follow_links(target, final_)) {
        why = cannot_write(target, errno);
        return false;
    }
    struct stat st{};
    const bool exists = stat(final_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        why = "cannot write " + target + ": it is a folder";
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device, a FIFO or a socket: written in place, never replaced.
        fd_ = ::open(final_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) why = cannot_write(target, errno);
        return fd_ >= 0;
    }
    if (tidy) remove_stale_partials(final_);
    temporary_ = partial_name(final_);
    // A name planted there beforehand, a link above all, is never opened through.
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        why = cannot_write(target, errno);
        temporary_.clear();
        return false;
    }
    // A replaced file keeps its permissions.
    if (exists) fchmod(fd_, st.st_mode & 07777);
    return true;
}

bool output_file::write(std::span<const std::uint8_t> bytes, std::string& why) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = cannot_write(target_ == "-" ? "standard output" : target_, n < 0 ? errno : EIO);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool output_file::commit(std::string& why) {
    const int fd = fd_;
    fd_ = -1;
    bool ok = close(fd) == 0;
    int error = errno;
    if (ok && !temporary_.empty() && std::rename(temporary_.c_str(), final_.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) why = cannot_write(target_ == "-" ? "standard output" : target_, error);
    if (!ok && !temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    return ok;
}

void output_file::abandon() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

std::string partial_name(const std::string& file) {
    return folder_of(file) + "/" + partial_prefix(name_of(file)) + std::to_string(getpid());
}

void remove_stale_partials(const std::string& file) {
    const std::string folder = folder_of(file);
    // What an earlier version of the archive tool left for this file: NAME.tmpPID.
    const std::string older_prefix = name_of(file) + ".tmp";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const std::size_t mark = name.rfind(partial_mark);
        long pid = name[0] == '.' && mark != std::string::npos && mark > 0
                       ? pid_after(name, name.substr(0, mark + std::strlen(partial_mark)))
                       : 0;
        if (pid == 0) pid = pid_after(name, older_prefix);
        if (!process_gone(pid)) continue;
        std::error_code ignored;
        std::filesystem::remove_all(folder + "/" + name, ignored);
    }
    closedir(dir);
}

bool close_standard_output(const char* program) {
    bool ok = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    int error = ok ? 0 : errno;
    if (std::fclose(stdout) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) std::fprintf(stderr, "%s: cannot write standard output: %s\n", program, std::strerror(error != 0 ? error : EIO));
    return ok;
}

} // namespace glowgrid
