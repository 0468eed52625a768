// The live frames for the WebSocket viewers. The player hands every frame to consume on
// its own thread; consume copies it into a short queue, without a lock, and wakes the
// server's thread, which sends the frames in order to every viewer, so a server thread
// held up for a few ticks loses none. Each viewer keeps up to `viewer_backlog` frames
// waiting behind the one being written; a viewer that falls further behind has its
// waiting frames replaced by the newest, so a slow viewer gets only the newest and holds up no one. A viewer
// that answers nothing for the limits' silence, or whose write does not finish within it,
// is dropped, and so is one whose handshake takes longer than the request time.
//
// The message, binary, little-endian:
//   bytes 0..7    tick (main_step calls so far)
//   bytes 8..15   when the frame was rendered, microseconds since 1970 (the system clock)
//   bytes 16..19  viewers connected
//   byte  20      bit 0 paused, bit 1 glow on, bit 2 colours swapped (the board is blue)
//   bytes 21..23  0
//   bytes 24..599 the panel, levels 0..63, byte 24 · row + column from the top left (board.h)
#pragma once

#include "host/frame_consumer.h"
#include "web/web_settings.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <array>
#include <deque>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <unordered_set>

namespace glowgrid {

inline constexpr std::size_t frame_header_size = 24;
inline constexpr std::size_t frame_message_size = frame_header_size + show::panel_bytes;
using frame_message = std::array<std::uint8_t, frame_message_size>;
// Frames held between the player and the server's thread (a second: a server thread
// starved of CPU that long still loses none), and waiting for one viewer (a second too).
inline constexpr std::size_t handoff_frames = 24;
inline constexpr std::size_t viewer_backlog = 24;

// The message for one frame.
frame_message encode_frame(const frame& shown, std::uint64_t rendered_us, std::uint32_t viewers);

class live_viewer;

class frame_fanout final : public frame_consumer {
public:
    frame_fanout(boost::asio::io_context& io, const web_limits& limits);
    ~frame_fanout() override;

    // On the player's thread: copies the frame and returns.
    void consume(const frame& shown) override;

    // On the server's thread: takes over a connection whose request asks for a WebSocket.
    void accept_viewer(boost::asio::ip::tcp::socket socket, boost::beast::http::request<boost::beast::http::string_body> request);

    // Closes every viewer's connection; on the server's thread.
    void close_all();

    std::size_t viewers() const { return viewer_count.load(); }

    // The connections it holds, viewers and handshakes in progress; on the server's thread.
    std::size_t connections() const { return connection_count; }

private:
    friend class live_viewer;
    struct handed_frame {
        frame_message message;
        bool stepped;
    };

    void send_handed_frames();
    void send(const handed_frame& handed);

    boost::asio::io_context& io;
    const std::chrono::milliseconds silence;
    const std::chrono::milliseconds handshake_time;
    // A ring with one writer (consume) and one reader (the server's thread), so consume
    // never waits: frame n goes to handoff[n % handoff_frames]; a frame that finds the
    // ring full (the server's thread held up for a second) is dropped.
    std::array<handed_frame, handoff_frames> handoff;
    std::atomic<std::uint64_t> handoff_written{0}; // frames put in by consume
    std::atomic<std::uint64_t> handoff_read{0};    // frames taken out by the server's thread
    std::atomic<bool> send_queued{false};     // a send_handed_frames is posted and has not run yet
    std::shared_ptr<const frame_message> last_sent; // server thread only: for viewers that join
    std::unordered_set<live_viewer*> watching; // server thread only: viewers past the handshake
    std::atomic<std::size_t> viewer_count{0};
    std::size_t connection_count = 0; // server thread only: live_viewer objects alive
};

} // namespace glowgrid
