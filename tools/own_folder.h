// The folder the running program lies in, where the headless tools find the
// libshowcore.so built next to them (".", when it cannot be read).
#pragma once

#include <unistd.h>

#include <climits>
#include <string>

inline std::string own_folder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = '\0';
    const std::string s(path);
    const auto slash = s.rfind('/');
    return slash == std::string::npos ? "." : s.substr(0, slash);
}
