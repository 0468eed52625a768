// Where a person opens the page: the addresses the server can be reached at, as URLs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glowgrid {

// The page's URLs for a server listening on `address` and `port`. An address that stands
// for every interface (0.0.0.0, and :: which takes IPv4 as well) is shown as the
// machine's own addresses: each one that is not a loopback, then the loopback last.
// IPv6 link-local addresses, which a browser cannot open without a zone, are left out.
// Any other address is its own URL.
std::vector<std::string> page_urls(const std::string& address, std::uint16_t port);

// The same for a machine with `machine_addresses` (what machine_addresses() finds).
std::vector<std::string> page_urls_among(const std::string& address, std::uint16_t port,
                                         const std::vector<std::string>& machine_addresses);

// The addresses of this machine's interfaces that are up, as text, in the system's order.
std::vector<std::string> machine_addresses();

} // namespace glowgrid
