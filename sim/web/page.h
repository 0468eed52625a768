// The web page's files, built into the program from sim/web/page/ at build time: nothing
// is read from the disk at run time.
#pragma once

#include <span>
#include <string_view>

namespace glowgrid {

struct page_asset {
    std::string_view path;         // as requested, "/index.html"
    std::string_view content_type; // with its charset for text
    std::string_view etag;         // quoted, from the content's hash
    std::string_view body;
};

// Every file of the page; made by the build.
std::span<const page_asset> page_assets();

} // namespace glowgrid
