/*
 * Checks the web interface's request handling without a socket: each request is a plain struct
 * passed to handle_request or refuse_upgrade, and the reply is examined as a value. A fake player
 * stands behind it, supplying the status that the replies report and recording the commands that
 * reach it. Most tests go through ask, which fills in a matching Host and no Origin; those about
 * host names, origins or revalidation build the request themselves. Refusals are checked twice
 * where a command is involved, by the status code and by the player's list of commands staying
 * empty.
 */
#include "web/api.h"
#include "web/page.h"

#include "fake_player.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace glowgrid;
using nlohmann::json;

// One request and the status it must get. The body goes out as application/json, the default of
// ask, so a 400 here comes from the content and not from its type.
struct api_case {
    const char* method;
    const char* target;
    const char* body;
    int status;
};

// The names of a server on 127.0.0.1.
served_names& loopback_names() {
    // Static, so that the returned reference stays valid after the call and the tests share one
    // instance.
    static served_names names({"127.0.0.1", 8080, "", {}}, [] { return std::vector<std::string>(); });
    return names;
}

// Sends one request to the player given. An empty token stands for a server that needs none, and
// an empty authorization for a request without that header.
api_reply ask(web_test::fake_player& player, std::string_view token, const char* method, const char* target,
              std::string_view body = "", std::string_view authorization = "",
              std::string_view content_type = "application/json") {
    // Both structs are filled by position. The empty string before the body is the etag the client
    // already holds, and the last one is the Origin. The 3 is the viewer count that the state test
    // expects back.
    return handle_request({method, target, authorization, content_type, "", body, "127.0.0.1:8080", ""},
                          {player, token, 3, loopback_names()});
}

TEST(api, state_says_tick_pause_colour_glow_viewers_and_outputs) {
    web_test::fake_player player;
    // The inner pair {true, false} must come back as the colour "blue" and glow off.
    player.set_status({77, 1234, true, {true, false}, {{"ddp://127.0.0.1:5000", 12, 1, "sending"}}, {}});
    // The query is no part of the path match: "/api/state?now" is answered like "/api/state".
    const api_reply reply = ask(player, "", "GET", "/api/state?now");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.content_type, "application/json");
    EXPECT_EQ(reply.cache_control, "no-store");
    const json state = json::parse(reply.body);
    EXPECT_EQ(state["tick"], 77);
    EXPECT_EQ(state["uptime_ms"], 1234);
    EXPECT_EQ(state["paused"], true);
    EXPECT_EQ(state["colour"], "blue");
    EXPECT_EQ(state["glow"], false);
    EXPECT_EQ(state["viewers"], 3);
    EXPECT_EQ(state["commands_need_token"], false);
    EXPECT_EQ(state["outputs"], json::parse(R"([{"name":"ddp://127.0.0.1:5000","packets_sent":12,"errors":1,"state":"sending"}])"));
    EXPECT_EQ(state["schedule"], nullptr);
}

// The schedule: none, a period in force (which one and the brightness it gives), or the
// hours outside every period.
TEST(api, state_says_which_scheduled_period_is_in_force) {
    struct schedule_case {
        schedule_report schedule;
        const char* json_text;
    };
    // Null means that there is no schedule at all, while a schedule with no period in force still
    // gives an object, with brightness 100 and a null period. Minutes become two-digit clock
    // times: 22 * 60 + 5 is 1325, written "22:05".
    const schedule_case cases[] = {
        {{false, 100, std::nullopt}, "null"},
        {{true, 30, std::pair(18 * 60, 22 * 60)}, R"({"brightness":30,"period":{"from":"18:00","until":"22:00"}})"},
        {{true, 0, std::pair(22 * 60 + 5, 7 * 60)}, R"({"brightness":0,"period":{"from":"22:05","until":"07:00"}})"},
        {{true, 100, std::nullopt}, R"({"brightness":100,"period":null})"},
    };
    for (const schedule_case& c : cases) {
        web_test::fake_player player;
        player.set_status({1, 1, false, {}, {}, c.schedule});
        EXPECT_EQ(json::parse(ask(player, "", "GET", "/api/state").body)["schedule"], json::parse(c.json_text))
            << c.json_text;
    }
}

TEST(api, commands_are_posted_and_bad_ones_refused) {
    // The accepted rows come first. Names must match exactly, so "Pause" is refused, while an
    // unknown extra key does no harm. A known path with the wrong method gets 405 and an unknown
    // path 404; paths with dots, encoded or not, are simply unknown. A plain GET of the live path
    // gets 400, as it is no WebSocket upgrade.
    const api_case cases[] = {
        {"POST", "/api/command", R"({"command":"pause"})", 202},
        {"POST", "/api/command", R"({"command":"resume"})", 202},
        {"POST", "/api/command", R"({"command":"step"})", 202},
        {"POST", "/api/command", R"({"command":"skip"})", 202},
        {"POST", "/api/command", R"({"command":"swap_colour","extra":1})", 202},
        {"POST", "/api/command", R"({"command":"glow"})", 202},
        {"POST", "/api/command", R"({"command":"toggle_pause"})", 202},
        {"POST", "/api/command", R"({"command":"quit"})", 400},
        {"POST", "/api/command", R"({"command":"Pause"})", 400},
        {"POST", "/api/command", R"({"command":7})", 400},
        {"POST", "/api/command", R"({"order":"pause"})", 400},
        {"POST", "/api/command", R"(["pause"])", 400},
        {"POST", "/api/command", R"("pause")", 400},
        {"POST", "/api/command", R"({"command":"pause")", 400},
        {"POST", "/api/command", "", 400},
        {"POST", "/api/command", "\xff\xfe{", 400},
        {"POST", "/api/command", "{\"command\":\"\xc3\x28\"}", 400},
        {"GET", "/api/command", "", 405},
        {"PUT", "/api/state", "", 405},
        {"GET", "/api/nothing", "", 404},
        {"GET", "/live", "", 400},
        {"GET", "/../etc/passwd", "", 404},
        {"GET", "/%2e%2e/etc/passwd", "", 404},
        {"GET", "//etc/passwd", "", 404},
        {"GET", "/index.html/../../etc/passwd", "", 404},
        {"GET", "etc/passwd", "", 404},
        {"GET", "", "", 404},
        {"DELETE", "/", "", 405},
    };
    // Counts the commands over the whole table, so the seven 202 rows must each have queued one.
    std::size_t accepted = 0;
    for (const api_case& c : cases) {
        web_test::fake_player player;
        const api_reply reply = ask(player, "", c.method, c.target, c.body);
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target << " " << c.body;
        // With exceptions off, parse returns a discarded value for text that is not JSON. This
        // holds the error replies to JSON bodies too, the 404 and 405 ones included.
        EXPECT_FALSE(json::parse(reply.body, nullptr, false).is_discarded()) << reply.body;
        EXPECT_EQ(player.commands().size(), c.status == 202 ? 1u : 0u) << c.body;
        accepted += player.commands().size();
    }
    EXPECT_EQ(accepted, 7u);

    // The content type must be JSON: another type or none gets 415, while letter case and a
    // charset parameter don't matter. Only the third request may reach the player, hence a single
    // skip at the end.
    web_test::fake_player player;
    EXPECT_EQ(ask(player, "", "POST", "/api/command", R"({"command":"skip"})", "", "text/plain").status, 415);
    EXPECT_EQ(ask(player, "", "POST", "/api/command", R"({"command":"skip"})", "", "").status, 415);
    EXPECT_EQ(ask(player, "", "POST", "/api/command", R"({"command":"skip"})", "", "Application/JSON; charset=utf-8").status, 202);
    ASSERT_EQ(player.commands(), std::vector{command::skip});
}

TEST(api, command_names_are_the_players_own) {
    // Every command of the player's but quit, by the player's own name.
    for (const command c : all_commands) {
        // A fresh player for each command, so the list compared below holds this request's effect
        // alone.
        web_test::fake_player player;
        // Building the body from command_name means that a command added to all_commands is tested
        // here without a new row.
        const std::string body = R"({"command":")" + std::string(command_name(c)) + R"("})";
        EXPECT_EQ(ask(player, "", "POST", "/api/command", body).status, c == command::quit ? 400 : 202) << body;
        EXPECT_EQ(player.commands(), c == command::quit ? std::vector<command>{} : std::vector{c}) << body;
    }
}

TEST(api, token_guards_commands_but_not_viewing) {
    web_test::fake_player player;
    const std::string token = "0123456789abcdef0123456789abcdef";
    const char* body = R"({"command":"pause"})";
    // No header, a wrong token, one that lacks its first character, the right token under another
    // scheme, and the right token with no scheme. Each must fail, so neither a partial match nor a
    // bare token is enough.
    for (const std::string& authorization : std::vector<std::string>{std::string(), "Bearer wrong", "Bearer " + token.substr(1),
                                             "Basic " + token, token}) {
        const api_reply reply = ask(player, token, "POST", "/api/command", body, authorization);
        EXPECT_EQ(reply.status, 401) << authorization;
        EXPECT_TRUE(reply.ask_for_token);
    }
    // Checked before the accepted request, so that the count of 1 below can only come from that
    // one.
    EXPECT_TRUE(player.commands().empty());
    EXPECT_EQ(ask(player, token, "POST", "/api/command", body, "Bearer " + token).status, 202);
    EXPECT_EQ(player.commands().size(), 1u);
    // The state and the page are served without the header even when a token is set. The state
    // then says that commands need one, which tells a client to ask for it.
    EXPECT_EQ(ask(player, token, "GET", "/api/state").status, 200);
    EXPECT_EQ(json::parse(ask(player, token, "GET", "/api/state").body)["commands_need_token"], true);
    EXPECT_EQ(ask(player, token, "GET", "/").status, 200);
}

// What a page of another site can send: by a name of its own pointed at this machine
// (`curl -H 'Host: evil.example' -H 'Origin: http://evil.example' -d ... /api/command`),
// or from its own origin to the right name. Refused before anything acts or is read.
TEST(api, misdirected_requests_are_refused_with_no_effect) {
    struct case_t {
        const char* method;
        const char* target;
        const char* host;
        const char* origin;
        int status;
    };
    // A foreign Host gets 421 even when the Origin agrees with it, so the two are not merely
    // compared with each other. The host is judged before the path, as "/nothing" gives 421 and
    // not 404. A right Host with a foreign or "null" Origin gets 403, and a missing Host 400.
    const case_t cases[] = {
        {"POST", "/api/command", "evil.example:8080", "http://evil.example:8080", 421},
        {"POST", "/api/command", "evil.example", "", 421},
        {"GET", "/api/state", "evil.example:8080", "", 421},
        {"GET", "/", "evil.example:8080", "", 421},
        {"GET", "/nothing", "evil.example:8080", "", 421},
        {"POST", "/api/command", "127.0.0.1:8080", "http://evil.example", 403},
        {"POST", "/api/command", "127.0.0.1:8080", "null", 403},
        {"POST", "/api/command", "", "", 400},
        {"GET", "/api/state", "", "", 400},
    };
    for (const case_t& c : cases) {
        web_test::fake_player player;
        // The output's address serves as a marker: with no token set, a state reply would name it,
        // so finding it in a body would mean that the request had been answered.
        player.set_status({77, 1, false, {}, {{"ddp://10.0.0.7", 1, 0, "sending"}}, {}});
        const api_reply reply = handle_request(
            {c.method, c.target, "", "application/json", "", R"({"command":"pause"})", c.host, c.origin},
            {player, "", 0, loopback_names()});
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target << " Host " << c.host << " Origin " << c.origin;
        EXPECT_TRUE(player.commands().empty());
        EXPECT_EQ(reply.body.find("10.0.0.7"), std::string::npos) << reply.body;
        // The same for the page, whose text contains this tag, as the last test of this file
        // confirms.
        EXPECT_EQ(reply.body.find("<canvas"), std::string::npos);
    }

    // The WebSocket likewise: only the live path, by the server's name, from its own page.
    web_test::fake_player player;
    // Gives the status of the refusal, or 0 when refuse_upgrade returns nothing and the upgrade
    // may go ahead.
    const auto upgrade = [&](const char* target, const char* host, const char* origin) {
        const auto refused = refuse_upgrade({"GET", target, "", "", "", "", host, origin}, {player, "", 0, loopback_names()});
        return refused ? refused->status : 0;
    };
    EXPECT_EQ(upgrade("/live", "127.0.0.1:8080", "http://127.0.0.1:8080"), 0);
    // A query is allowed on the live path, and so is a request without an Origin.
    EXPECT_EQ(upgrade("/live?x=1", "127.0.0.1:8080", ""), 0);
    EXPECT_EQ(upgrade("/live", "127.0.0.1:8080", "http://evil.example"), 403);
    EXPECT_EQ(upgrade("/live", "evil.example:8080", "http://evil.example:8080"), 421);
    EXPECT_EQ(upgrade("/elsewhere", "127.0.0.1:8080", ""), 404);
}

// A command the player's full queue does not take is not accepted: 503, to send again.
TEST(api, a_full_command_queue_answers_503) {
    web_test::fake_player player;
    // Makes the fake turn commands down as a full queue would.
    player.full = true;
    const api_reply reply = ask(player, "", "POST", "/api/command", R"({"command":"step"})");
    EXPECT_EQ(reply.status, 503);
    EXPECT_TRUE(reply.retry_later);
    EXPECT_TRUE(player.commands().empty());
    player.full = false;
    // The same request goes through once there is room, so the 503 left nothing behind that blocks
    // a later try.
    EXPECT_EQ(ask(player, "", "POST", "/api/command", R"({"command":"step"})").status, 202);
}

// Beyond the loopback, the state without the token names no output (a controller's
// address, a file's path) and says what each does in one word; with it, everything.
TEST(api, without_the_token_the_state_names_no_output) {
    web_test::fake_player player;
    // One output for each kind of state: a plain word, an error text with a path in it, a state
    // that ends in a host name, and a phrase that names nothing.
    player.set_status({1, 1, false, {}, {
        {"ddp://10.0.0.7", 5, 0, "sending"},
        {"raw:/var/lib/glowgrid/frames.raw", 0, 3, "cannot open /var/lib/glowgrid/frames.raw: Permission denied"},
        {"e131://board-controller.lan", 0, 0, "resolving board-controller.lan"},
        {"raw:/run/glowgrid.fifo", 0, 0, "waiting for a reader"},
    }, {}});
    const std::string token = "0123456789abcdef0123456789abcdef";
    const json hidden = json::parse(ask(player, token, "GET", "/api/state").body)["outputs"];
    // The objects are compared whole, so a "name" key would fail the test even if it were empty.
    // The error text is cut to "fault" and "resolving board-controller.lan" to "resolving", while
    // "waiting for a reader" stays as it is.
    EXPECT_EQ(hidden, json::parse(R"([{"packets_sent":5,"errors":0,"state":"sending"},
        {"packets_sent":0,"errors":3,"state":"fault"}, {"packets_sent":0,"errors":0,"state":"resolving"},
        {"packets_sent":0,"errors":0,"state":"waiting for a reader"}])"));
    // A wrong token gets the very reply that no token gets: neither an error nor more detail.
    EXPECT_EQ(ask(player, token, "GET", "/api/state", "", "Bearer wrong").body, ask(player, token, "GET", "/api/state").body);
    // Two ways to the full state: the right token, or a server that has none set.
    for (const std::string& authorized : {ask(player, token, "GET", "/api/state", "", "Bearer " + token).body,
                                          ask(player, "", "GET", "/api/state").body}) {
        const json outputs = json::parse(authorized)["outputs"];
        ASSERT_EQ(outputs.size(), 4u);
        EXPECT_EQ(outputs[1]["name"], "raw:/var/lib/glowgrid/frames.raw");
        EXPECT_EQ(outputs[2]["state"], "resolving board-controller.lan");
    }
}

TEST(api, page_files_have_their_types_and_revalidate) {
    web_test::fake_player player;
    struct case_t {
        const char* target;
        const char* type;
    };
    // "/" and "/index.html" must both give the page.
    for (const case_t& c : {case_t{"/", "text/html; charset=utf-8"}, case_t{"/index.html", "text/html; charset=utf-8"},
                            case_t{"/app.js", "text/javascript; charset=utf-8"},
                            case_t{"/style.css", "text/css; charset=utf-8"}, case_t{"/icon.svg", "image/svg+xml"}}) {
        const api_reply reply = ask(player, "", "GET", c.target);
        ASSERT_EQ(reply.status, 200) << c.target;
        EXPECT_EQ(reply.content_type, c.type) << c.target;
        // no-cache lets a browser keep its copy but makes it ask again before each use, which is
        // what the etag below is for.
        EXPECT_EQ(reply.cache_control, "no-cache");
        ASSERT_FALSE(reply.etag.empty());
        EXPECT_FALSE(reply.body.empty());
        // Sends the etag just received back as the one the client holds. The file has not changed,
        // so the answer is 304 with no body.
        const api_reply again =
            handle_request({"GET", c.target, "", "", reply.etag, "", "127.0.0.1:8080", ""}, {player, "", 0, loopback_names()});
        EXPECT_EQ(again.status, 304) << c.target;
        EXPECT_TRUE(again.body.empty());
    }
    // Also backs the check on misdirected requests, which takes the absence of this tag as proof
    // that the page was not sent.
    EXPECT_NE(ask(player, "", "GET", "/").body.find("<canvas"), std::string::npos);
}

} // namespace
