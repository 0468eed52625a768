// An address to send to, as the socket calls take it: what a name lookup gives and what
// the shared UDP sender sends to.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

namespace glowgrid {

struct socket_address {
    sockaddr_storage storage{};
    socklen_t length = 0;

    bool operator==(const socket_address& other) const {
        return length == other.length && std::memcmp(&storage, &other.storage, length) == 0;
    }
};

// "192.0.2.7:4048" or "[2001:db8::7]:4048".
inline std::string address_text(const socket_address& a) {
    char host[INET6_ADDRSTRLEN] = "?";
    if (a.storage.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a.storage);
        inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
        return std::string(host) + ":" + std::to_string(ntohs(v4->sin_port));
    }
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a.storage);
    inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(v6->sin6_port));
}

} // namespace glowgrid
