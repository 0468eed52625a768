/*
 * Works out the URLs to show for a listening address. page_urls joins the two halves:
 * machine_addresses asks the system for its interface addresses, and page_urls_among, which makes
 * no system calls, filters, orders and formats them.
 */
#include "web/page_address.h"

#include <boost/asio/ip/address.hpp>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace glowgrid {
namespace {

std::string url_of(const boost::asio::ip::address& address, std::uint16_t port) {
    const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return "http://" + host + ":" + std::to_string(port) + "/";
}

} // namespace

std::vector<std::string> page_urls_among(const std::string& address, std::uint16_t port,
                                         const std::vector<std::string>& machine) {
    boost::system::error_code error;
    // make_address parses numeric addresses and looks up no names, so localhost is replaced first.
    const boost::asio::ip::address listening =
        boost::asio::ip::make_address(address == "localhost" ? "127.0.0.1" : address, error);
    // Text that is not a numeric address also ends here and is put in the URL as written.
    if (error || !listening.is_unspecified()) {
        const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
        return {"http://" + host + ":" + std::to_string(port) + "/"};
    }
    std::vector<std::string> reachable;
    std::vector<std::string> loopback;
    for (const std::string& text : machine) {
        const boost::asio::ip::address a = boost::asio::ip::make_address(text, error);
        if (error) continue;
        // On Linux a socket on :: takes IPv4 as well; one on 0.0.0.0 only IPv4.
        if (listening.is_v4() && !a.is_v4()) continue;
        if (a.is_v6() && a.to_v6().is_link_local()) continue;
        std::vector<std::string>& list = a.is_loopback() ? loopback : reachable;
        const std::string url = url_of(a, port);
        if (std::find(list.begin(), list.end(), url) == list.end()) list.push_back(url);
    }
    reachable.insert(reachable.end(), loopback.begin(), loopback.end());
    // With no usable address, as when listing failed, the wildcard's own URL is given, so the
    // result is never empty.
    if (reachable.empty()) reachable.push_back(url_of(listening, port));
    return reachable;
}

std::vector<std::string> machine_addresses() {
    std::vector<std::string> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs gives a null ifa_addr for an interface without an address, so this test must
        // come before sa_family is read.
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0) continue;
        char text[INET6_ADDRSTRLEN] = "";
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
        else if (family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr, text, sizeof text);
        else
            continue;
        found.emplace_back(text);
    }
    freeifaddrs(list);
    return found;
}

std::vector<std::string> page_urls(const std::string& address, std::uint16_t port) {
    return page_urls_among(address, port, machine_addresses());
}

} // namespace glowgrid
