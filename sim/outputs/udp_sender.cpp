// The sender is module state, held by the thread whose outermost batch is open.
//
// A large batch is sent by a few threads at once, the batch's own among them, each with
// sockets of its own and a share of the outputs: a datagram to the loopback or a network
// card costs the kernel microseconds, so one thread alone would spread a thousand
// boards' frames over milliseconds. Every share sends its outputs' data first, then all
// wait for each other, then each sends its outputs' frame-completing datagrams, so that
// these go out together and after all of the data; an output's datagrams stay in one
// share, in the order queued.
//
// Each address family has a few sockets per sender, opened as they are needed: a tick
// of many outputs can be more than one socket's send buffer holds while the network card
// catches up, so a full buffer moves the rest of the share on to the next socket, and
// only when all of them are full is a datagram dropped and its output told. The sockets
// are not connected, so the system reports a network's answer (ICMP "port unreachable")
// through the socket's error queue (IP_RECVERR), naming the datagram's destination; it
// is read after the batch and told to every output that watches that address. Such an
// answer also makes the socket's next send fail once with ECONNREFUSED without sending:
// that datagram is sent again.
#include "outputs/udp_sender.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace glowgrid {

// The sender's marks on a client: which batch it last queued in, and its record there.
struct udp_client_books {
    static std::uint64_t& batch(udp_client& c) { return c.batch_; }
    static std::size_t& record(udp_client& c) { return c.record_; }
};

namespace {

constexpr std::size_t most_sockets = 8;    // per address family and sender
constexpr std::size_t most_senders = 4;    // threads that send one batch, the batch's own among them
constexpr std::size_t share_datagrams = 256; // a sender's share at least: a hand-off costs more than a few sends
constexpr auto barrier_spin = std::chrono::milliseconds(5); // the longest a sender spins for the others' data
constexpr std::size_t most_per_call = 1024; // sendmmsg takes at most UIO_MAXIOV messages
constexpr int send_buffer_bytes = 4 << 20;  // asked for each socket; the system caps it (net.core.wmem_max)

std::int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct queued {
    std::size_t record;                 // the client's record in this batch
    const socket_address* to;
    std::span<const std::uint8_t> bytes;
    bool completes_frame;
};

// What became of one client's datagrams in this batch.
struct record {
    udp_client* client; // null once the client is forgotten
    int sent;
    int error;          // the first failure, 0 for none
};

// An address as a lookup key: the family, the port and the address's bytes.
struct address_key {
    std::array<std::uint8_t, 19> bytes{};
    bool operator==(const address_key&) const = default;
};

struct key_hash {
    std::size_t operator()(const address_key& key) const {
        return std::hash<std::string_view>{}({reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size()});
    }
};

address_key key_of(const sockaddr_storage& s) {
    address_key key;
    if (s.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&s);
        key.bytes[0] = 4;
        std::memcpy(&key.bytes[1], &v4->sin_port, 2);
        std::memcpy(&key.bytes[3], &v4->sin_addr, 4);
    } else if (s.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&s);
        key.bytes[0] = 6;
        std::memcpy(&key.bytes[1], &v6->sin6_port, 2);
        std::memcpy(&key.bytes[3], &v6->sin6_addr, 16);
    }
    return key;
}

struct family_sockets {
    int family;
    std::vector<int> descriptors; // opened in turn as the ones before fill up
};

template <std::size_t count>
std::array<family_sockets, count> sockets_of_family(int family) {
    std::array<family_sockets, count> all;
    for (family_sockets& each : all) each.family = family;
    return all;
}

std::mutex sender_mutex;    // held by the thread whose outermost batch is open
thread_local int depth = 0; // this thread's open batches

// Under sender_mutex.
constinit std::uint64_t batch_number = 0;   // the open batch (or the last one)
std::vector<queued> waiting;                // this batch's datagrams, in the order queued
std::vector<record> records;                // one per client in this batch
// Laid out for sending, each kept for the next batch so that a tick allocates nothing.
std::vector<const queued*> send_order;     // the datagrams share by share (lay_out_shares)
std::vector<mmsghdr> messages;             // sendmmsg's, in send_order
std::vector<iovec> pieces;
std::vector<std::size_t> share_bounds;     // share k: send_order [3k, 3k+1) its data, [3k+1, 3k+2) the rest
std::vector<std::size_t> share_next;       // while laying out: where each share's next datagram of each part goes
// Each sender's sockets, by family.
std::array<family_sockets, most_senders> ipv4 = sockets_of_family<most_senders>(AF_INET);
std::array<family_sockets, most_senders> ipv6 = sockets_of_family<most_senders>(AF_INET6);
std::unordered_multimap<address_key, udp_client*, key_hash> watchers;
std::unordered_map<const udp_client*, address_key> watched; // the address each watcher watches

// Holds the sender, unless this thread's open batch holds it already.
class sender_hold {
public:
    sender_hold() : owns_(depth == 0) {
        if (owns_) sender_mutex.lock();
    }
    ~sender_hold() {
        if (owns_) sender_mutex.unlock();
    }
    sender_hold(const sender_hold&) = delete;
    sender_hold& operator=(const sender_hold&) = delete;

private:
    bool owns_;
};

void note_failure(std::size_t at, int error) {
    record& r = records[at];
    if (r.error == 0) r.error = error;
}

// Tells the clients that watch `key` of the network's answer: in their record when
// they are in this batch, otherwise at once.
void tell_watchers(const address_key& key, int error) {
    const auto [first, last] = watchers.equal_range(key);
    for (auto it = first; it != last; ++it) {
        udp_client& client = *it->second;
        if (udp_client_books::batch(client) == batch_number && !records.empty())
            note_failure(udp_client_books::record(client), error);
        else
            client.udp_result(steady_ms(), 0, error);
    }
}

// Reads every answer queued for the socket.
void read_answers(int fd) {
    for (;;) {
        sockaddr_storage destination{};
        std::uint8_t payload[1];
        alignas(cmsghdr) std::uint8_t control[256];
        iovec piece{payload, sizeof payload};
        msghdr message{};
        message.msg_name = &destination;
        message.msg_namelen = sizeof destination;
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return;
        int error = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if ((c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR) ||
                (c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_RECVERR)) {
                sock_extended_err answer{};
                std::memcpy(&answer, CMSG_DATA(c), sizeof answer);
                error = static_cast<int>(answer.ee_errno);
            }
        }
        if (error != 0 && message.msg_namelen > 0) tell_watchers(key_of(destination), error);
    }
}

// The family's socket number `index`, opened when it is the first use; -1 with errno.
int socket_of(family_sockets& sockets, std::size_t index) {
    while (sockets.descriptors.size() <= index) {
        const int fd = socket(sockets.family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        const int on = 1;
        if (sockets.family == AF_INET) {
            setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);
            // An Art-Net or DDP board may be addressed through its network's broadcast address.
            setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        } else {
            setsockopt(fd, SOL_IPV6, IPV6_RECVERR, &on, sizeof on);
        }
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer_bytes, sizeof send_buffer_bytes);
        sockets.descriptors.push_back(fd);
    }
    return sockets.descriptors[index];
}

// Sends send_order[begin, end), all of one family.
void send_run(family_sockets& sockets, std::size_t begin, std::size_t end) {
    std::size_t socket_index = 0;
    bool sent_again = false; // the datagram at `at` was tried once more after a stale refusal
    std::size_t at = begin;
    while (at < end) {
        const int fd = socket_of(sockets, socket_index);
        if (fd < 0) {
            const int error = errno;
            for (; at < end; ++at) note_failure(send_order[at]->record, error);
            return;
        }
        const auto count = static_cast<unsigned>(std::min(end - at, most_per_call));
        const int sent = sendmmsg(fd, &messages[at], count, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            for (std::size_t i = at; i < at + static_cast<std::size_t>(sent); ++i) ++records[send_order[i]->record].sent;
            at += static_cast<std::size_t>(sent);
            sent_again = false;
            continue;
        }
        const int error = errno;
        if (error == EINTR) continue;
        // An earlier datagram's answer, which this call reported instead of sending;
        // the answer itself stays queued for after the batch.
        if (error == ECONNREFUSED && !sent_again) {
            sent_again = true;
            continue;
        }
        if (error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS) {
            if (socket_index + 1 < most_sockets) {
                ++socket_index;
                continue;
            }
            for (; at < end; ++at) note_failure(send_order[at]->record, error);
            return;
        }
        note_failure(send_order[at]->record, error);
        ++at;
        sent_again = false;
    }
}

// Sends send_order[begin, end) from sender k's sockets, each run of one family in turn.
void send_range(std::size_t k, std::size_t begin, std::size_t end) {
    while (begin < end) {
        const int family = send_order[begin]->to->storage.ss_family;
        std::size_t stop = begin;
        while (stop < end && send_order[stop]->to->storage.ss_family == family) ++stop;
        send_run(family == AF_INET6 ? ipv6[k] : ipv4[k], begin, stop);
        begin = stop;
    }
}

// A spinning thread's breath: tells the processor it waits (not sched_yield, which on a
// busy machine hands the processor to another program for a millisecond or more).
inline void pause_a_moment() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

// The threads that send a large batch with the batch's own: run(n) has senders 0..n-1
// each send their share, 0 on the calling thread, and returns when all are done.
class sender_pool {
public:
    ~sender_pool() {
        {
            const std::lock_guard hold(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    void run(std::size_t senders) {
        while (threads_.size() + 1 < senders) {
            const std::size_t k = threads_.size() + 1;
            threads_.emplace_back([this, k] { work(k); });
        }
        data_left_ = senders;
        shares_left_ = senders;
        {
            const std::lock_guard hold(mutex_);
            senders_ = senders;
            ++generation_;
        }
        wake_.notify_all();
        send_share(0);
        for (std::size_t left = shares_left_.load(); left != 0; left = shares_left_.load()) shares_left_.wait(left);
    }

private:
    void send_share(std::size_t k) {
        send_range(k, share_bounds[3 * k], share_bounds[3 * k + 1]);
        // Every share's data goes before any share's frame-completing datagrams. The
        // shares are of a size, so the wait is short: it spins rather than sleep, as a
        // sleeping thread can take a millisecond to wake, which would spread the boards'
        // frames apart again.
        data_left_.fetch_sub(1);
        const auto give_up = std::chrono::steady_clock::now() + barrier_spin;
        while (data_left_.load() != 0 && std::chrono::steady_clock::now() < give_up) pause_a_moment();
        while (data_left_.load() != 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
        send_range(k, share_bounds[3 * k + 1], share_bounds[3 * k + 2]);
        if (shares_left_.fetch_sub(1) == 1) shares_left_.notify_all();
    }

    void work(std::size_t k) {
        std::uint64_t seen = 0;
        for (;;) {
            std::size_t senders = 0;
            {
                std::unique_lock hold(mutex_);
                wake_.wait(hold, [&] { return stopping_ || generation_ != seen; });
                if (stopping_) return;
                seen = generation_;
                senders = senders_;
            }
            if (k < senders) send_share(k);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t generation_ = 0; // under mutex_: one more for each batch
    std::size_t senders_ = 0;      // under mutex_: how many send this batch
    bool stopping_ = false;        // under mutex_
    std::atomic<std::size_t> data_left_{0};   // shares still sending their data
    std::atomic<std::size_t> shares_left_{0}; // shares not yet done
    std::vector<std::thread> threads_;        // senders 1 and up, started when first needed
};

sender_pool pool;

// Lays the batch out in send_order: the clients (in the order they first queued) in
// `senders` shares, each share's datagrams that do not complete a frame, then those that
// do, each in the order queued.
void lay_out_shares(std::size_t senders) {
    share_bounds.assign(3 * senders, 0);
    const auto share_of = [&](std::size_t record) { return record * senders / records.size(); };
    std::vector<std::size_t>& at = share_bounds;
    for (const queued& q : waiting) ++at[3 * share_of(q.record) + (q.completes_frame ? 2 : 1)];
    // Counts to places: share k's data starts where share k - 1 ended.
    std::size_t place = 0;
    for (std::size_t k = 0; k < senders; ++k) {
        const std::size_t data = at[3 * k + 1];
        const std::size_t completing = at[3 * k + 2];
        at[3 * k] = place;
        at[3 * k + 1] = place + data;
        at[3 * k + 2] = place + data + completing;
        place += data + completing;
    }
    send_order.assign(waiting.size(), nullptr);
    std::vector<std::size_t>& next = share_next;
    next.assign(2 * senders, 0);
    for (std::size_t k = 0; k < senders; ++k) {
        next[2 * k] = at[3 * k];
        next[2 * k + 1] = at[3 * k + 1];
    }
    for (const queued& q : waiting) send_order[next[2 * share_of(q.record) + (q.completes_frame ? 1 : 0)]++] = &q;
}

// Sends what the batch holds, reads the answers and tells every client its results.
void send_waiting() {
    const std::size_t count = waiting.size();
    if (count > 0) {
        static const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t senders = std::clamp(count / share_datagrams, std::size_t{1},
                                               std::min({most_senders, cores, records.size()}));
        lay_out_shares(senders);
        messages.resize(count);
        pieces.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const queued& q = *send_order[i];
            pieces[i] = {const_cast<std::uint8_t*>(q.bytes.data()), q.bytes.size()};
            messages[i] = {};
            messages[i].msg_hdr.msg_name = const_cast<sockaddr_storage*>(&q.to->storage);
            messages[i].msg_hdr.msg_namelen = q.to->length;
            messages[i].msg_hdr.msg_iov = &pieces[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        if (senders == 1) {
            send_range(0, share_bounds[0], share_bounds[1]);
            send_range(0, share_bounds[1], share_bounds[2]);
        } else {
            pool.run(senders);
        }
    }
    for (const auto* family : {&ipv4, &ipv6})
        for (const family_sockets& sockets : *family)
            for (const int fd : sockets.descriptors) read_answers(fd);
    const std::int64_t now = steady_ms();
    for (const record& r : records)
        if (r.client != nullptr) r.client->udp_result(now, r.sent, r.error);
    records.clear();
    waiting.clear();
}

void stop_watching(const udp_client& client) {
    const auto known = watched.find(&client);
    if (known == watched.end()) return;
    const auto [first, last] = watchers.equal_range(known->second);
    for (auto it = first; it != last; ++it) {
        if (it->second == &client) {
            watchers.erase(it);
            break;
        }
    }
    watched.erase(known);
}

} // namespace

udp_client::~udp_client() { udp_forget(*this); }

udp_batch::udp_batch() {
    if (depth++ > 0) return;
    sender_mutex.lock();
    ++batch_number;
}

udp_batch::~udp_batch() {
    if (--depth > 0) return;
    send_waiting();
    sender_mutex.unlock();
}

void udp_queue(udp_client& client, const socket_address& to, std::span<const std::uint8_t> bytes,
               bool completes_frame) {
    const udp_batch alone; // outside a batch, the datagram is sent at once
    std::uint64_t& batch = udp_client_books::batch(client);
    std::size_t& at = udp_client_books::record(client);
    if (batch != batch_number || records.empty()) {
        batch = batch_number;
        at = records.size();
        records.push_back({&client, 0, 0});
    }
    waiting.push_back({at, &to, bytes, completes_frame});
}

void udp_watch(udp_client& client, const socket_address& to) {
    const sender_hold hold;
    stop_watching(client);
    const address_key key = key_of(to.storage);
    watched.emplace(&client, key);
    watchers.emplace(key, &client);
}

void udp_forget(udp_client& client) {
    const sender_hold hold;
    stop_watching(client);
    // A client that goes while its datagrams wait in this thread's batch takes them along.
    if (depth > 0 && udp_client_books::batch(client) == batch_number && !records.empty()) {
        const std::size_t at = udp_client_books::record(client);
        records[at].client = nullptr;
        std::erase_if(waiting, [at](const queued& q) { return q.record == at; });
    }
    udp_client_books::batch(client) = 0;
}

} // namespace glowgrid
