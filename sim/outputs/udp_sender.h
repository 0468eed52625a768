// The few UDP sockets every network output sends through, and the batch that a tick's
// datagrams gather in. A batch is sent with sendmmsg, the datagrams that complete a
// frame (DDP's push, a frame's last universe, a sync packet) after all the others, so
// that boards side by side change within a fraction of a millisecond of each other
// rather than one output's encoding after the other. Sharing the sockets keeps the
// descriptors few however many outputs there are; what happens to each datagram is told
// to the output that queued it, so counters, state and fault reports stay its own.
//
// Threads: any thread may send; a batch holds the sender for the thread that opened
// it, so another thread's batch waits for it to end (a tick's sending at most).
#pragma once

#include "outputs/socket_address.h"

#include <cstdint>
#include <span>
#include <string>

namespace glowgrid {

// A network output, as the sender sees it: told what became of its datagrams.
class udp_client {
public:
    udp_client() = default;
    udp_client(const udp_client&) = delete;
    udp_client& operator=(const udp_client&) = delete;
    // Forgets the client's address (udp_watch).
    virtual ~udp_client();

    // Once per batch the client queued in: `sent` datagrams went to the system, and
    // `error` is 0 or why one failed (an errno: ENETUNREACH, a full send buffer,
    // ECONNREFUSED when the network answered that nothing receives at its address).
    // Also, with sent 0, for such an answer that arrives while the client sends nothing.
    // Called on the sending thread at the end of the batch; it must not send.
    virtual void udp_result(std::int64_t now_ms, int sent, int error) = 0;

private:
    friend struct udp_client_books;
    std::uint64_t batch_ = 0;  // the batch it last queued in
    std::size_t record_ = 0;   // its record in that batch
};

// While one lives on a thread, the datagrams that thread queues wait; the outermost one
// sends them all when it ends, and reads what the network answered to earlier ones.
class udp_batch {
public:
    udp_batch();
    ~udp_batch();
    udp_batch(const udp_batch&) = delete;
    udp_batch& operator=(const udp_batch&) = delete;
};

// Queues one datagram for `to` inside the current batch; `bytes` and `to` must stay as
// they are until the batch ends. `completes_frame` marks the datagram that makes the
// receiver show the frame; it is sent after every datagram that does not.
void udp_queue(udp_client& client, const socket_address& to, std::span<const std::uint8_t> bytes,
               bool completes_frame);

// The client hears of errors the network reports for datagrams to `to` (ICMP "port
// unreachable"), in place of any address watched before.
void udp_watch(udp_client& client, const socket_address& to);

// The client hears of nothing more.
void udp_forget(udp_client& client);

} // namespace glowgrid
