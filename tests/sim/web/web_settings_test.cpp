/*
 * Pins down how the web server's listen address, token and host names are read and checked, and
 * how tokens are generated and compared. Tables of cases drive the parser and the validator, so a
 * new rule is usually one more row. A refused listen address must leave a message in why, and for
 * a refused host or the placeholder token the exact wording is fixed too. Generated tokens go back
 * through the same validator, which ties the generator to the token rules.
 */
#include "web/token.h"
#include "web/web_settings.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using namespace glowgrid;

TEST(listen_address, reads_port_and_address_or_says_why) {
    struct case_t {
        const char* text;
        bool ok;
        const char* address;
        int port;
    };
    const case_t cases[] = {
        {"8080", true, "127.0.0.1", 8080},
        {"0", true, "127.0.0.1", 0},
        {"0.0.0.0:80", true, "0.0.0.0", 80},
        {"127.0.0.2:65535", true, "127.0.0.2", 65535},
        {"localhost:9000", true, "localhost", 9000},
        {"[::1]:8080", true, "::1", 8080},
        {"[::]:8080", true, "::", 8080},
        {"", false, "", 0},
        {":8080", false, "", 0},
        {"65536", false, "", 0},
        {"-1", false, "", 0},
        {"80x", false, "", 0},
        {"0.0.0.0:", false, "", 0},
        {"::1:8080", false, "", 0},
        {"example.org:80", false, "", 0},
        {"999.1.1.1:80", false, "", 0},
    };
    for (const case_t& c : cases) {
        // Fresh for each case, so an address or port left by an earlier row cannot satisfy a later
        // one.
        web_settings settings;
        std::string why;
        EXPECT_EQ(parse_listen_address(c.text, settings, why), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(settings.address, c.address) << c.text;
            EXPECT_EQ(settings.port, c.port) << c.text;
        } else {
            EXPECT_FALSE(why.empty()) << c.text;
            // The message has to fit on one line.
            EXPECT_EQ(why.find('\n'), std::string::npos) << c.text;
        }
    }
}

TEST(web_settings, validates_address_and_token) {
    struct case_t {
        const char* address;
        std::string token;
        bool ok;
    };
    // Lengths 16 and 256 pass, 5 and 257 do not. "sixteen chars ok" has the right length, so only
    // its spaces can fail it. The placeholder is refused in other letter case and with another
    // ending too.
    const case_t cases[] = {
        {"127.0.0.1", "", true},
        {"0.0.0.0", "abcdefghijklmnop", true},
        {"::", std::string(256, 'x'), true},
        {"0.0.0.0", "short", false},
        {"0.0.0.0", std::string(257, 'x'), false},
        {"0.0.0.0", "sixteen chars ok", false}, // a space
        {"0.0.0.0", "abcdefghijklmnop\"", false},
        // The example config's placeholder, which anyone who read the example knows.
        {"0.0.0.0", "change-me-16-chars-or-more", false},
        {"0.0.0.0", "Change-Me-Please-Now", false},
        {"nowhere", "", false},
    };
    for (const case_t& c : cases) {
        std::string why;
        EXPECT_EQ(validate_web_settings({c.address, 80, c.token, {}}, why), c.ok) << c.address << " " << c.token;
    }
    std::string why;
    EXPECT_FALSE(validate_web_settings({"0.0.0.0", 80, "change-me-16-chars-or-more", {}}, why));
    EXPECT_EQ(why, "web token \"change-me-16-chars-or-more\" is the example's placeholder: choose one of your own, or "
                   "leave it out and glowgrid makes one");
    EXPECT_TRUE(is_loopback_address("127.0.0.1"));
    EXPECT_TRUE(is_loopback_address("127.3.4.5"));
    EXPECT_TRUE(is_loopback_address("::1"));
    EXPECT_TRUE(is_loopback_address("localhost"));
    // The wildcard addresses listen on every interface, loopback included, yet must not count as
    // loopback.
    EXPECT_FALSE(is_loopback_address("0.0.0.0"));
    EXPECT_FALSE(is_loopback_address("::"));
    EXPECT_FALSE(is_loopback_address("192.0.2.1"));
}

// The extra names a server answers to: DNS names as a browser sends them, or addresses.
TEST(web_settings, hosts_are_names_or_addresses) {
    struct case_t {
        std::string host;
        bool ok;
    };
    // A label may have 63 characters but not 64. Brackets are accepted around an IPv6 address, not
    // around a name or an IPv4 address. A port or scheme is not part of a host.
    const case_t cases[] = {
        {"board.local", true},
        {"Board-1.Hall.example", true},
        {"localhost", true},
        {"203.0.113.5", true},
        {"2001:db8::1", true},
        {"[2001:db8::1]", true},
        {std::string(63, 'a') + ".example", true},
        {"", false},
        {std::string(64, 'a') + ".example", false},
        {std::string(250, 'a').insert(60, ".").insert(120, ".").insert(180, ".") + "xyz", false}, // 256 in all
        {"-board.local", false},
        {"board-.local", false},
        {"board..local", false},
        {".board.local", false},
        {"board.local:8080", false},
        {"http://board.local", false},
        {"*.example", false},
        {"board local", false},
        {"[board.local]", false},
        {"[192.0.2.1]", false},
    };
    for (const case_t& c : cases) {
        std::string why;
        // The address, port and empty token are the same in the passing rows, so a refusal here
        // comes from the host.
        EXPECT_EQ(validate_web_settings({"0.0.0.0", 80, "", {c.host}}, why), c.ok) << c.host << ": " << why;
        if (!c.ok) {
            EXPECT_EQ(why, "web host \"" + c.host + "\" is not a host name (as board.local) or an IP address");
        }
    }
}

TEST(token, generated_tokens_are_long_random_and_valid) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string token = generate_token();
        EXPECT_EQ(token.size(), 32u);
        std::string why;
        EXPECT_TRUE(validate_web_settings({"0.0.0.0", 80, token, {}}, why)) << why;
        seen.insert(token);
    }
    // The set drops duplicates, so 50 entries mean that no token came twice.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(token, matches_only_the_whole_token) {
    const std::string expected = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(token_matches(expected, expected));
    // Wrong in length, in the first character, in the last, or with a NUL at index 16. The last
    // keeps all 32 characters, so a comparison that took the NUL as the end would see just a
    // matching prefix.
    for (const std::string& given : std::vector<std::string>{std::string(), expected.substr(0, 31), expected + "0",
                                     "1123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdee",
                                     std::string(expected.data(), 16) + std::string(1, '\0') + expected.substr(17)})
        EXPECT_FALSE(token_matches(given, expected)) << given;
    // Empty never matches empty, so the "" that bearer_token gives for a missing header cannot
    // pass where no token is set.
    EXPECT_FALSE(token_matches("", ""));

    EXPECT_EQ(bearer_token("Bearer abc"), "abc");
    // The scheme is matched without regard to case, and the trailing space is dropped.
    EXPECT_EQ(bearer_token("bearer abc "), "abc");
    EXPECT_EQ(bearer_token("Basic abc"), "");
    EXPECT_EQ(bearer_token("Bearer "), "");
    EXPECT_EQ(bearer_token(""), "");
}

} // namespace
