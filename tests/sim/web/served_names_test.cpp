#include "web/served_names.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace glowgrid;

struct names_case {
    std::string_view host;
    std::string_view origin;
    bool guarded; // a command or the live frames, whose Origin is checked
    int status;
};

void expect_cases(served_names& names, const std::vector<names_case>& cases, const std::string& server) {
    for (const names_case& c : cases) {
        std::string why;
        EXPECT_EQ(names.refusal(c.host, c.origin, c.guarded, why), c.status)
            << server << ": Host " << c.host << ", Origin " << c.origin << (c.guarded ? " (guarded)" : "");
        if (c.status != 0) {
            EXPECT_FALSE(why.empty());
        }
    }
}

// A rebound name (a page of another site whose name now points here) and a page of
// another site posting or watching are refused; the server's own names pass, with any
// port (a tunnel or a forwarded port), and a client that sends no Origin is not a page.
TEST(served_names, host_must_be_the_servers_and_origin_its_own_page) {
    served_names names({"127.0.0.1", 8080, "", {"Board.Local"}}, [] { return std::vector<std::string>(); });
    expect_cases(names,
                 {
                     {"127.0.0.1:8080", "", true, 0},
                     {"127.0.0.1", "", false, 0},
                     {"localhost:8080", "http://localhost:8080", true, 0},
                     {"LOCALHOST:9000", "http://localhost:9000", true, 0}, // ssh -L 9000:localhost:8080
                     {"localhost.:8080", "", false, 0},
                     {"[::1]:8080", "http://[::1]:8080", true, 0},
                     {"board.local:8080", "http://board.local:8080", true, 0},
                     {"board.local", "http://BOARD.local", true, 0},
                     {"board.local:80", "http://board.local", true, 0},
                     // DNS rebinding: the attacker's own name, whatever it points at.
                     {"evil.example:8080", "http://evil.example:8080", true, 421},
                     {"evil.example:8080", "", false, 421},
                     {"127.0.0.1.evil.example", "", false, 421},
                     {"board.local.evil.example", "", false, 421},
                     {"localhost.evil.example", "", false, 421},
                     {"127.0.0.2:8080", "", false, 421},
                     {"[::ffff:127.0.0.1]:8080", "", false, 421},
                     {"[fe80::1%25lo]:8080", "", false, 400},
                     {"0x7f.1", "", false, 421},
                     // Another site's page posting to, or watching, the right name.
                     {"127.0.0.1:8080", "http://evil.example", true, 403},
                     {"127.0.0.1:8080", "http://evil.example", false, 0},
                     {"127.0.0.1:8080", "null", true, 403},
                     {"127.0.0.1:8080", "http://127.0.0.1:8081", true, 403},
                     {"127.0.0.1:8080", "http://localhost:8080", true, 403},
                     {"127.0.0.1:8080", "file://", true, 403},
                     {"127.0.0.1:8080", "http:", true, 403},
                     {"127.0.0.1:8080", "http://127.0.0.1:8080/path", true, 403},
                     {"127.0.0.1:8080", "https://127.0.0.1:8080", true, 0},
                     // No Host, or one that is not a name and a port.
                     {"", "", false, 400},
                     {":8080", "", false, 400},
                     {"127.0.0.1:", "", false, 400},
                     {"127.0.0.1:99999", "", false, 400},
                     {"127.0.0.1:80:80", "", false, 400},
                     {"127.0.0.1 evil.example", "", false, 400},
                     {"user@127.0.0.1", "", false, 400},
                     {"[::1", "", false, 400},
                     {"[::1]x", "", false, 400},
                     {"[evil.example]", "", false, 400},
                     {std::string_view("127.0.0.1\0evil", 14), "", false, 400},
                 },
                 "127.0.0.1");
}

// On every interface the machine's addresses are the server's, listed again when a Host
// names one the list lacks (an address from DHCP after the start), at most once a second.
TEST(served_names, on_every_interface_the_machines_addresses_are_its_names) {
    std::vector<std::string> machine{"127.0.0.1", "192.0.2.7", "fe80::1"};
    int listings = 0;
    served_names names({"0.0.0.0", 8080, "", {}}, [&] {
        ++listings;
        return machine;
    });
    expect_cases(names,
                 {
                     {"192.0.2.7:8080", "http://192.0.2.7:8080", true, 0},
                     {"127.0.0.1:8080", "", true, 0},
                     {"localhost:8080", "", true, 0},
                     {"[::1]:8080", "", true, 0},
                     {"0.0.0.0:8080", "", false, 421},
                     {"192.0.2.8:8080", "", false, 421},
                     {"evil.example:8080", "", false, 421},
                 },
                 "0.0.0.0");
    EXPECT_EQ(listings, 1);
    // Made-up addresses in a stream of requests list the machine no more often.
    std::string why;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(names.refusal("192.0.2." + std::to_string(100 + i), "", false, why), 421);
    EXPECT_EQ(listings, 1);

    machine.push_back("198.51.100.4");
    served_names later({"::", 8080, "", {}}, [&] { return machine; });
    EXPECT_EQ(later.refusal("198.51.100.4:8080", "", false, why), 0);
    EXPECT_EQ(later.refusal("[::]:8080", "", false, why), 421);
}

} // namespace
