// The token that commands need when the server listens beyond the loopback.
#pragma once

#include <string>
#include <string_view>

namespace glowgrid {

// 32 hexadecimal digits from the system's random source (128 bits).
std::string generate_token();

// True when `given` equals `expected` (which must not be empty). The time taken depends
// only on the length of `expected`, never on where the two first differ.
bool token_matches(std::string_view given, std::string_view expected);

// The token of an Authorization header of the form "Bearer TOKEN"; empty for any other.
std::string_view bearer_token(std::string_view authorization);

} // namespace glowgrid
