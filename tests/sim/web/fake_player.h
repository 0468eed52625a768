// A stand-in for the real-time player: it records the commands posted to it (refusing
// them while `full` is set, as a full queue does), answers with a status the test sets,
// and can play frames to a consumer every 42 ms on a thread
// of its own (panel byte i is (tick + i) % 64), timing each tick for the jitter figures.
#pragma once

#include "web/player_control.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace web_test {

class fake_player final : public glowgrid::player_control {
public:
    bool post(glowgrid::command given) override {
        if (full) return false;
        const std::lock_guard hold(lock);
        posted.push_back(given);
        return true;
    }
    glowgrid::web_status status() override {
        const std::lock_guard hold(lock);
        return shown;
    }
    std::vector<glowgrid::command> commands() {
        const std::lock_guard hold(lock);
        return posted;
    }
    void set_status(glowgrid::web_status status) {
        const std::lock_guard hold(lock);
        shown = std::move(status);
    }

    // Plays frames to `consumer` until stop() or the object's end.
    void play(glowgrid::frame_consumer& consumer) {
        player = std::thread([this, &consumer] {
            using clock = std::chrono::steady_clock;
            auto due = clock::now();
            std::array<std::uint8_t, show::panel_bytes> panel{};
            while (!stopping) {
                due += std::chrono::milliseconds(show::tick_ms);
                std::this_thread::sleep_until(due);
                const auto started = clock::now();
                const std::uint64_t tick = ++ticks;
                for (std::size_t i = 0; i < panel.size(); ++i) panel[i] = static_cast<std::uint8_t>((tick + i) % 64);
                consumer.consume({panel, tick, true, false, {}});
                const auto took = clock::now() - started;
                lateness.push_back(std::chrono::duration<double, std::milli>(started - due).count());
                consume_ms.push_back(std::chrono::duration<double, std::milli>(took).count());
            }
        });
    }
    void stop() {
        stopping = true;
        if (player.joinable()) player.join();
    }
    ~fake_player() override { stop(); }

    std::atomic<bool> full{false};
    std::atomic<std::uint64_t> ticks{0};
    std::vector<double> lateness;   // ms each tick started after it was due; read after stop()
    std::vector<double> consume_ms; // ms each consume call took; read after stop()

private:
    std::mutex lock;
    std::vector<glowgrid::command> posted;
    glowgrid::web_status shown;
    std::atomic<bool> stopping{false};
    std::thread player;
};

} // namespace web_test
