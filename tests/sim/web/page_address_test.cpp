/*
 * Compares the page URLs for several listen addresses with expected lists, feeding in a fixed set
 * of machine addresses so the result does not depend on the host's interfaces.
 */
#include "web/page_address.h"

#include <gtest/gtest.h>

namespace {

using namespace glowgrid;

// A server on every interface is named by the machine's addresses, loopback last; one
// on a single address by that address.
TEST(page_address, a_wildcard_is_shown_as_the_machines_own_addresses) {
    const std::vector<std::string> machine = {"127.0.0.1", "192.168.1.20", "10.0.0.5", "::1",
                                              "fe80::1ff:fe23:4567:890a", "2001:db8::20", "192.168.1.20"};
    struct case_t {
        const char* address;
        std::vector<std::string> machine;
        std::vector<std::string> urls;
    };
    const case_t cases[] = {
        {"0.0.0.0", machine, {"http://192.168.1.20:8080/", "http://10.0.0.5:8080/", "http://127.0.0.1:8080/"}},
        {"::", machine,
         {"http://192.168.1.20:8080/", "http://10.0.0.5:8080/", "http://[2001:db8::20]:8080/", "http://127.0.0.1:8080/",
          "http://[::1]:8080/"}},
        {"0.0.0.0", {"127.0.0.1"}, {"http://127.0.0.1:8080/"}},
        {"0.0.0.0", {}, {"http://0.0.0.0:8080/"}},
        {"192.168.1.20", machine, {"http://192.168.1.20:8080/"}},
        {"::1", machine, {"http://[::1]:8080/"}},
        {"localhost", machine, {"http://localhost:8080/"}},
    };
    for (const case_t& c : cases) EXPECT_EQ(page_urls_among(c.address, 8080, c.machine), c.urls) << c.address;
}

} // namespace
