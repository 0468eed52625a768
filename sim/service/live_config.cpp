#include "service/live_config.h"

#include "host/own_show.h"
#include "host/player.h"
#include "service/config_check.h"
#include "service/notify.h"
#include "service/schedule.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>

namespace glowgrid {
namespace {

// The minute of the day on this machine's clock, for the schedule.
int local_minute() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 60 + local.tm_min;
}

// The schedule's state for other threads, packed into one word so that a frame
// publishes it without a lock: bit 0 a schedule is configured, bits 1..7 the brightness,
// bit 8 a period holds, bits 9..19 its start and 20..30 its end in minutes.
std::uint32_t packed_moment(const std::vector<schedule_period>& schedule, const schedule_moment& now) {
    std::uint32_t word = (schedule.empty() ? 0u : 1u) | static_cast<std::uint32_t>(now.brightness) << 1;
    if (now.period >= 0) {
        const schedule_period& p = schedule[static_cast<std::size_t>(now.period)];
        word |= 1u << 8 | static_cast<std::uint32_t>(p.from) << 9 | static_cast<std::uint32_t>(p.until) << 20;
    }
    return word;
}

// Set by the front at every frame and by a start or a reload; read by any thread.
std::atomic<std::uint32_t> published_schedule{100u << 1};

void publish_schedule(const std::vector<schedule_period>& schedule) {
    published_schedule.store(packed_moment(schedule, schedule_at(schedule, local_minute())), std::memory_order_relaxed);
}

// Hands the outputs each frame at the brightness the schedule gives for now.
class scheduled_front final : public frame_consumer {
public:
    void consume(const frame& shown) override {
        last_tick = shown.tick;
        if (outputs == nullptr) return;
        if (!told_ready) {
            // The outputs are open and the show has handed its first frame: start-up is over.
            notify_ready();
            told_ready = true;
        }
        const schedule_moment now = schedule_at(*schedule, local_minute());
        published_schedule.store(packed_moment(*schedule, now), std::memory_order_relaxed);
        hand_on(shown, now.brightness);
        if (end_with_outputs && !outputs_ended && outputs->all_ended()) {
            outputs_ended = true;
            std::fprintf(stderr, "glowgrid: every output has ended and nothing else shows the board, so glowgrid "
                                 "ends (status 1)\n");
            player_apply(command::quit);
        }
    }

    output_set* outputs = nullptr;                          // set by start_live_config
    const std::vector<schedule_period>* schedule = nullptr; // the running config's
    bool told_ready = false;                                // systemd heard READY=1
    std::uint64_t last_tick = 0;                            // of the last frame, for the dark one at the end
    bool end_with_outputs = false;                          // play ends when every output has ended
    bool outputs_ended = false;                             // and so it did

private:
    void hand_on(const frame& shown, int brightness) {
        if (brightness >= 100) {
            outputs->consume(shown);
            return;
        }
        for (std::size_t i = 0; i < dimmed.size(); ++i)
            dimmed[i] = static_cast<std::uint8_t>(shown.panel[i] * brightness / 100);
        frame scaled = shown;
        scaled.panel = std::span<const std::uint8_t, 576>(dimmed);
        outputs->consume(scaled);
    }

    std::array<std::uint8_t, 576> dimmed{}; // the frame as the outputs get it, levels 0..63
};

// The running state, all on the player's thread once play has begun.
std::string config_file;                   // absolute; empty without --config
service_config running;                    // the config in force
std::vector<output_settings> command_line; // --output: these win over the file's outputs
std::optional<web_settings> command_line_serve; // --serve: its address wins over the file's
std::string command_line_show;             // --show: wins over the file's show
scheduled_front front;

// The content file of the show to play; empty for the built-in show.
std::string wanted_show(const service_config& config) {
    return !command_line_show.empty() ? command_line_show : config.show.value_or("");
}

// Reads the show wanted into `archive`: false with one line naming its first problem.
bool read_wanted_show(const service_config& config, std::vector<std::uint8_t>& archive, std::string& why) {
    archive.clear();
    const std::string file = wanted_show(config);
    if (file.empty()) return true;
    const compiled_show show = compile_show(file);
    if (show.problems.empty()) {
        archive = show.archive;
        return true;
    }
    why = show.problems.front();
    if (show.problems.size() > 1)
        why += " (and " + std::to_string(show.problems.size() - 1) + " more: glowgrid --show " + file +
               " --check lists them)";
    return false;
}

// Plays the show in `archive` from its opening when it is not the one playing; says so.
void switch_show(const service_config& config, const std::vector<std::uint8_t>& archive) {
    if (archive == show_in_slot()) return;
    std::string why;
    if (!fill_show_slot(archive, why) || !player_restart(why)) {
        std::fprintf(stderr, "glowgrid: %s\n", why.c_str());
        return;
    }
    const std::string file = wanted_show(config);
    std::fprintf(stderr, "glowgrid: playing %s anew\n", file.empty() ? "the built-in show" : file.c_str());
}

std::vector<output_settings> wanted_outputs(const service_config& config) {
    if (!command_line.empty()) return command_line;
    std::vector<output_settings> wanted;
    for (const configured_output& out : config.outputs) wanted.push_back(out.settings);
    return wanted;
}

// The colour is the player's to change: the command swaps it when it differs.
void ask_for_colour(const service_config& config) {
    if (!config.blue) return;
    const bool blue = *config.blue;
    player_post_task([blue] {
        if ((player_snapshot().view.blue_factor > 0.5f) != blue) player_apply(command::swap_colour);
    });
}

// One line on when the schedule dims or blanks the outputs, with the clock it follows.
void say_schedule(const std::vector<schedule_period>& schedule) {
    if (schedule.empty()) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[32];
    std::strftime(clock, sizeof clock, "%H:%M %Z", &local);
    std::fprintf(stderr, "glowgrid: schedule: %s (this machine's time is %s)\n", describe_schedule(schedule).c_str(),
                 clock);
}

} // namespace

bool start_live_config(const std::string& file, const service_config& config,
                       const std::vector<output_settings>& command_line_outputs, const std::string& show_file,
                       output_set& outputs, std::string& why, const std::optional<web_settings>& serve) {
    config_file = file;
    command_line_show = show_file;
    running = config;
    command_line = command_line_outputs;
    command_line_serve = serve;
    front.outputs = &outputs;
    front.schedule = &running.schedule;
    front.told_ready = false;
    front.outputs_ended = false;
    if (!outputs.update(wanted_outputs(running), why)) return false;
    publish_schedule(running.schedule);
    say_schedule(running.schedule);
    ask_for_colour(running);
    if (!config_file.empty() || !command_line_show.empty()) {
        player_on_hangup([] {
            std::string refused;
            reload_live_config(refused);
        });
    }
    return true;
}

frame_consumer& live_front() { return front; }

bool reload_live_config(std::string& why) {
    notify_reloading();
    service_config fresh = running;
    bool taken = config_file.empty() || read_config(config_file, fresh, why);
    std::string note;
    if (taken && !config_file.empty())
        taken = check_config({config_file, &fresh, &command_line, command_line_serve}, why, note);
    std::vector<std::uint8_t> show_archive;
    if (taken) taken = read_wanted_show(fresh, show_archive, why);
    if (taken && !config_file.empty()) {
        taken = front.outputs->update(wanted_outputs(fresh), why);
        if (!taken) why = config_file + ": " + why;
    }
    if (taken && config_file.empty()) {
        switch_show(fresh, show_archive);
    } else if (taken) {
        const bool web_changed =
            fresh.serve != running.serve || fresh.token != running.token || fresh.hosts != running.hosts;
        running = std::move(fresh);
        ask_for_colour(running);
        const std::size_t count = wanted_outputs(running).size();
        std::fprintf(stderr, "glowgrid: reloaded %s: %zu output%s, %zu scheduled period%s%s\n", config_file.c_str(),
                     count, count == 1 ? "" : "s", running.schedule.size(), running.schedule.size() == 1 ? "" : "s",
                     web_changed ? "; [web] takes effect at the next start" : "");
        publish_schedule(running.schedule);
        say_schedule(running.schedule);
        switch_show(running, show_archive);
    } else {
        std::fprintf(stderr, "glowgrid: reload refused, the running settings stay: %s\n", why.c_str());
    }
    notify_ready();
    return taken;
}

schedule_status live_schedule() {
    const std::uint32_t word = published_schedule.load(std::memory_order_relaxed);
    schedule_status now;
    now.configured = (word & 1u) != 0;
    now.brightness = static_cast<int>(word >> 1 & 0x7fu);
    if ((word & 1u << 8) != 0)
        now.period = schedule_period{static_cast<int>(word >> 9 & 0x7ffu), static_cast<int>(word >> 20 & 0x7ffu),
                                     now.brightness};
    return now;
}

void end_play_when_outputs_end() { front.end_with_outputs = true; }

bool outputs_have_ended() { return front.outputs_ended; }

void stop_live_config(output_set& outputs) {
    notify_stopping();
    if (running.blank_on_stop) {
        static constexpr std::array<std::uint8_t, 576> dark{};
        outputs.consume(frame{dark, front.last_tick, true, false, {}});
    }
    outputs.close_all();
    player_on_hangup({});
    front.outputs = nullptr;
}

} // namespace glowgrid
