// A receiver's name looked up beside the sending, again and again, so that an output
// follows a name that appears, moves or stops resolving without ever waiting for a
// lookup. getaddrinfo cannot be interrupted, and a name server that never answers holds
// it for many seconds: the lookups run on a thread that nobody waits for, so that
// neither a reload that drops the output nor the end of the program waits on a lookup.
#pragma once

#include "outputs/output_settings.h"
#include "outputs/socket_address.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace glowgrid {

// The first address getaddrinfo gives for host and port (UDP), or nothing with the
// resolver's message in `error`. With numeric_only, a name is not looked up at all.
std::optional<socket_address> resolve_address(const std::string& host, int port, bool numeric_only,
                                              std::string& error);

// One lookup as the resolver makes it: resolve_address unless a test gives its own.
using lookup_function = std::function<std::optional<socket_address>(const std::string& host, int port,
                                                                    std::string& error)>;

class name_resolver {
public:
    // Starts looking `host` up at once.
    name_resolver(std::string host, int port, resolve_timing timing = {}, lookup_function lookup = {});
    // Returns at once, also while a lookup is under way: its thread ends by itself when
    // the lookup returns, and its result is dropped.
    ~name_resolver();
    name_resolver(const name_resolver&) = delete;
    name_resolver& operator=(const name_resolver&) = delete;

    // Goes up by one whenever the result changes (a new address, a new failure), so a
    // sender sees a change without taking a lock. Any thread.
    std::uint64_t generation() const;

    // The latest result: the address (one that resolved before stays while later lookups
    // fail) and the last lookup's failure, empty when it resolved. False, and nothing
    // taken, when the resolver holds its lock right now: the sender tries again later
    // rather than wait.
    bool try_take(std::optional<socket_address>& latest, std::string& error);

private:
    struct shared;
    // The lookup thread: looks up, hands the result over, waits, until the owner has gone.
    static void run(const std::shared_ptr<shared>& s);

    std::shared_ptr<shared> shared_; // also held by the lookup thread
};

} // namespace glowgrid
