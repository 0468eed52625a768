/*
 * Caps how much a parser will read for one request, then picks from the finished request the
 * values the API answers by, as views into it.
 */
#include "web/http_request.h"

#include <cstdint>
#include <string_view>

namespace glowgrid {
namespace {

namespace http = boost::beast::http;

std::string_view view_of(boost::beast::string_view text) { return {text.data(), text.size()}; }

// A header sent twice gives its first value here.
std::string_view field(const http_request& request, http::field name) {
    const auto found = request.find(name);
    return found == request.end() ? std::string_view() : view_of(found->value());
}

} // namespace

void limit_request(http_request_parser& parser) {
    parser.header_limit(std::uint32_t{8} * 1024);
    parser.body_limit(std::uint64_t{4} * 1024);
}

// Filled by position, so the order must follow api_request's members.
api_request api_request_of(const http_request& request) {
    return {view_of(request.method_string()),
            view_of(request.target()),
            field(request, http::field::authorization),
            field(request, http::field::content_type),
            field(request, http::field::if_none_match),
            request.body(),
            field(request, http::field::host),
            field(request, http::field::origin)};
}

} // namespace glowgrid
