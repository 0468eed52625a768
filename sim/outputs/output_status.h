// What an output has done so far, as the status page and the API report it.
#pragma once

#include <cstdint>
#include <string>

namespace glowgrid {

struct output_status {
    std::string name;               // the URL it was opened with
    std::uint64_t packets_sent = 0; // datagrams (raw: frames) handed to the system
    std::uint64_t errors = 0;       // sends or writes that failed
    std::string state;              // "sending", "resolving", "waiting for a reader", "ended: ...", or the fault
};

} // namespace glowgrid
