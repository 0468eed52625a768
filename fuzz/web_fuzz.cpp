// Fuzzes the web server's own request handling: the bytes are read as an HTTP request
// with the server's limits and answered as the server would, and they are also taken
// whole as the body of a command. Any crash, leak or sanitizer report is a finding.
#include "web/api.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

class quiet_player final : public glowgrid::player_control {
public:
    void post(glowgrid::command) override { ++posted; }
    glowgrid::web_status status() override { return {42, 1000, false, {}, {{"out", 1, 2, "sending"}}, {true, 30, std::pair(60, 120)}}; }
    std::size_t posted = 0;
};

std::string_view field(const boost::beast::http::request<boost::beast::http::string_body>& request,
                       boost::beast::http::field name) {
    const auto found = request.find(name);
    if (found == request.end()) return {};
    return {found->value().data(), found->value().size()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace http = boost::beast::http;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    quiet_player player;
    const glowgrid::api_context context{player, size % 2 == 0 ? "" : "0123456789abcdef0123456789abcdef", 1};

    http::request_parser<http::string_body> parser;
    parser.header_limit(8 * 1024);
    parser.body_limit(4 * 1024);
    parser.eager(true);
    boost::beast::error_code error;
    parser.put(boost::asio::buffer(bytes.data(), bytes.size()), error);
    if (!error && parser.is_header_done()) {
        const auto& request = parser.get();
        const std::string method(request.method_string());
        glowgrid::handle_request({method, {request.target().data(), request.target().size()},
                                  field(request, http::field::authorization), field(request, http::field::content_type),
                                  field(request, http::field::if_none_match), request.body()},
                                 context);
    }
    glowgrid::handle_request({"POST", "/api/command", "", "application/json", "", bytes}, context);
    return 0;
}
