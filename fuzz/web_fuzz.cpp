// Fuzzes the web server's own request handling: the bytes are read as an HTTP request
// with the server's limits and answered as the server would (a WebSocket upgrade is
// checked as the server checks it), they are also taken whole as the body of a command,
// and split in two as a Host and an Origin. Any crash, leak or sanitizer report is a
// finding. The connections themselves are web_session_fuzz's.
#include "web/api.h"
#include "web/http_request.h"
#include "web/served_names.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

class quiet_player final : public glowgrid::player_control {
public:
    // Every third command finds the queue full.
    bool post(glowgrid::command) override { return ++posted % 3 != 0; }
    glowgrid::web_status status() override {
        return {42, 1000, false, {}, {{"out", 1, 2, "sending"}, {"raw:/x", 0, 1, "cannot open /x"}}, {true, 30, std::pair(60, 120)}};
    }
    std::size_t posted = 0;
};

// A server on every interface with a name of its own; the machine has two addresses.
glowgrid::served_names& names() {
    static glowgrid::served_names served({"0.0.0.0", 8080, "", {"board.local"}},
                                         [] { return std::vector<std::string>{"127.0.0.1", "192.0.2.7"}; });
    return served;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    quiet_player player;
    const glowgrid::api_context context{player, size % 2 == 0 ? "" : "0123456789abcdef0123456789abcdef", 1, names()};

    glowgrid::http_request_parser parser;
    glowgrid::limit_request(parser);
    parser.eager(true);
    boost::beast::error_code error;
    parser.put(boost::asio::buffer(bytes.data(), bytes.size()), error);
    if (!error && parser.is_header_done()) {
        const auto& request = parser.get();
        const glowgrid::api_request asked = glowgrid::api_request_of(request);
        if (boost::beast::websocket::is_upgrade(request))
            glowgrid::refuse_upgrade(asked, context);
        else
            glowgrid::handle_request(asked, context);
    }
    glowgrid::handle_request({"POST", "/api/command", "", "application/json", "", bytes, "127.0.0.1:8080", ""}, context);
    const std::size_t split = bytes.find('\n');
    std::string why;
    names().refusal(bytes.substr(0, split), split == std::string_view::npos ? "" : bytes.substr(split + 1), true, why);
    return 0;
}
