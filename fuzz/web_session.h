// The script web_session_fuzz reads (its format is described there), for the fuzzer and
// the program that writes its seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace web_session {

enum operation : std::uint8_t { open, send, half_close, drop, frame, wait, read };

// Reads a script byte by byte; past its end every byte is 0 and every run of bytes empty.
class script {
public:
    script(const std::uint8_t* data, std::size_t size) : at(data), left(size) {}
    bool done() const { return left == 0; }
    std::uint8_t byte() {
        if (left == 0) return 0;
        --left;
        return *at++;
    }
    std::string_view bytes(std::size_t wanted) {
        const std::size_t n = wanted < left ? wanted : left;
        const std::string_view taken(reinterpret_cast<const char*>(at), n);
        at += n;
        left -= n;
        return taken;
    }

private:
    const std::uint8_t* at;
    std::size_t left;
};

// Writes a script: the steps, each with its arguments.
class writer {
public:
    explicit writer(bool with_token) { text += static_cast<char>(with_token ? 1 : 0); }
    writer& open_connection() { return op(open); }
    // Sends `bytes` on connection `which`, in steps of at most 255 bytes.
    writer& send_bytes(std::uint8_t which, std::string_view bytes) {
        do {
            const std::string_view part = bytes.substr(0, 255);
            op(send).arg(which).arg(static_cast<std::uint8_t>(part.size()));
            text += part;
            bytes.remove_prefix(part.size());
        } while (!bytes.empty());
        return *this;
    }
    writer& half_close_connection(std::uint8_t which) { return op(half_close).arg(which); }
    writer& drop_connection(std::uint8_t which) { return op(drop).arg(which); }
    writer& hand_frame(bool stepped, bool paused = false) {
        return op(frame).arg(static_cast<std::uint8_t>((stepped ? 1 : 0) | (paused ? 2 : 0)));
    }
    writer& let_time_pass(std::uint8_t steps) { return op(wait).arg(steps); } // 8 ms a step, 3 at most
    writer& read_answers(std::uint8_t which) { return op(read).arg(which); }
    const std::string& bytes() const { return text; }

private:
    writer& op(operation o) { return arg(o); }
    writer& arg(std::uint8_t value) {
        text += static_cast<char>(value);
        return *this;
    }
    std::string text;
};

// A client's WebSocket message: final, masked (with a zero key, so the payload is as
// given), of `opcode` (1 text, 2 binary, 8 close, 9 ping).
inline std::string client_message(std::uint8_t opcode, std::string_view payload, bool final = true) {
    std::string message;
    message += static_cast<char>((final ? 0x80 : 0) | opcode);
    if (payload.size() < 126) {
        message += static_cast<char>(0x80 | payload.size());
    } else {
        message += static_cast<char>(0x80 | 126);
        message += static_cast<char>(payload.size() >> 8);
        message += static_cast<char>(payload.size() & 0xff);
    }
    message += std::string(4, '\0');
    message += payload;
    return message;
}

} // namespace web_session
