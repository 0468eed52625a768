// A request as the server reads it: the parser's limits and the parts of a request that
// its answer depends on. The web fuzzer reads its input through the same two.
#pragma once

#include "web/api.h"

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

namespace glowgrid {

using http_request = boost::beast::http::request<boost::beast::http::string_body>;
using http_request_parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

// Puts the server's limits on `parser`: 8 KiB of header, 4 KiB of body.
void limit_request(http_request_parser& parser);

// The parts of `request` its answer depends on, viewing the request (which must outlive
// them); an absent header is empty.
api_request api_request_of(const http_request& request);

} // namespace glowgrid
