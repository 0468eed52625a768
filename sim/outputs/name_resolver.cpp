/*
 * Looks a host name up repeatedly on a detached thread and hands the latest address or failure to
 * a sender that must not block. Owner and thread hold the same shared state, so it outlives
 * whichever of them goes first. The thread stores each result under the mutex and raises a counter
 * when it changed; the sender polls the counter and tries the lock only after a change.
 */
#include "outputs/name_resolver.h"

#include <netdb.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace glowgrid {

// What the owner and the lookup thread share; the thread holds it for as long as it
// runs, which may be longer than the owner lives.
struct name_resolver::shared {
    std::string host;
    int port = 0;
    resolve_timing timing;
    lookup_function lookup;
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<socket_address> address; // under mutex
    std::string error;                     // under mutex: the last lookup's failure
    bool stopping = false;                 // under mutex: the owner has gone
    std::atomic<std::uint64_t> generation{0};
};

void name_resolver::run(const std::shared_ptr<shared>& s) {
    std::unique_lock lock(s->mutex);
    while (!s->stopping) {
        // The lock is released during the lookup, so neither the destructor nor try_take is held
        // up by a slow name server.
        lock.unlock();
        std::string error;
        const std::optional<socket_address> found = s->lookup(s->host, s->port, error);
        lock.lock();
        if (s->stopping) break;
        // A found address is a change only when it differs from the stored one. A failure is a
        // change when its text is new, and on every round while no address is known, so the sender
        // reports it again.
        const bool changed = found ? !(s->address && *s->address == *found) : (error != s->error || !s->address);
        if (found) {
            s->address = found;
            s->error.clear();
        } else {
            s->error = error; // an address that resolved before stays in use
        }
        if (changed) s->generation.fetch_add(1, std::memory_order_release);
        // The predicate ends the wait early once the owner has gone and ignores spurious wake-ups.
        s->wake.wait_for(lock, found ? s->timing.again : s->timing.retry, [&] { return s->stopping; });
    }
}

std::optional<socket_address> resolve_address(const std::string& host, int port, bool numeric_only,
                                              std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = numeric_only ? AI_NUMERICHOST : 0;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int failed = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (failed != 0) {
        error = gai_strerror(failed);
        return std::nullopt;
    }
    socket_address a;
    // Copied before freeaddrinfo releases the list it points into.
    std::memcpy(&a.storage, found->ai_addr, found->ai_addrlen);
    a.length = found->ai_addrlen;
    freeaddrinfo(found);
    return a;
}

name_resolver::name_resolver(std::string host, int port, resolve_timing timing, lookup_function lookup)
    : shared_(std::make_shared<shared>()) {
    shared_->host = std::move(host);
    shared_->port = port;
    shared_->timing = timing;
    shared_->lookup = lookup ? std::move(lookup) : [](const std::string& h, int p, std::string& error) {
        return resolve_address(h, p, false, error);
    };
    std::thread([s = shared_] { run(s); }).detach();
}

name_resolver::~name_resolver() {
    {
        // Set under the mutex, so the thread cannot miss it between testing the predicate and
        // going to sleep.
        const std::lock_guard hold(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->wake.notify_all();
}

std::uint64_t name_resolver::generation() const { return shared_->generation.load(std::memory_order_acquire); }

bool name_resolver::try_take(std::optional<socket_address>& latest, std::string& error) {
    std::unique_lock lock(shared_->mutex, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    latest = shared_->address;
    error = shared_->error;
    return true;
}

} // namespace glowgrid
