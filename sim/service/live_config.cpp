#include "service/live_config.h"

#include "host_io/log_line.h"
#include "host/own_show.h"
#include "host/player.h"
#include "runtime/board.h"
#include "service/config_check.h"
#include "service/notify.h"
#include "service/schedule.h"

#include <array>
#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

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
            log_line("glowgrid: every output has ended and nothing else shows the board, so glowgrid ends (status 1)");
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
        scaled.panel = std::span<const std::uint8_t, show::panel_bytes>(dimmed);
        outputs->consume(scaled);
    }

    show::panel_frame dimmed{}; // the frame as the outputs get it, levels 0..63
};

// What a start fixed for the whole run: the config file and what the command line gives.
// A reload takes a copy to its own thread.
struct run_inputs {
    std::string config_file;                        // absolute; empty without --config
    std::vector<output_settings> command_line;      // --output: these win over the file's outputs
    std::optional<web_settings> command_line_serve; // --serve: its address wins over the file's
    std::string command_line_show;                  // --show: wins over the file's show
};

// The running state, all on the player's thread once play has begun.
run_inputs given;
service_config running; // the config in force
scheduled_front front;

// Reloads run beside the player, one at a time: the reading and checking (the file, its
// map files, the show, the listen check) and the change of the outputs happen on a
// thread of their own, so that no tick waits for them; the player's thread then takes
// the rest (the config in force, the colour, the show, the lines). The player's thread
// only ever takes the short lock; the long one, held while a reload changes the
// outputs, keeps a stop from closing them meanwhile.
struct reload_control {
    std::mutex turns;                 // short: guards running and again
    bool running = false;             // under turns: a reload is under way, until the player has taken it
    bool again = false;               // under turns: SIGHUP came meanwhile; one more reload follows
    std::mutex change;                // long: held while a reload changes the outputs, and by a stop
    output_set* outputs = nullptr;    // under change: the running outputs; null once play has stopped
    std::atomic<bool> playing{false}; // SIGHUP starts a reload only while play goes on
};

reload_control& reloads() {
    // Never destroyed: a reload's thread, detached, may still be reading when the program ends.
    static reload_control* const control = new reload_control;
    return *control;
}

// What a reload read and checked, for the player's thread to take or to refuse.
struct reload_outcome {
    bool taken = false;
    bool abandoned = false; // play stopped before the outputs could change: nothing is said
    std::string why;        // one line, when refused
    service_config fresh;
    std::vector<std::uint8_t> show_archive;
};

// The content file of the show to play; empty for the built-in show.
std::string wanted_show(const run_inputs& in, const service_config& config) {
    return !in.command_line_show.empty() ? in.command_line_show : config.show.value_or("");
}

// Reads the show wanted into `archive`: false with one line naming its first problem.
bool read_wanted_show(const run_inputs& in, const service_config& config, std::vector<std::uint8_t>& archive,
                      std::string& why) {
    archive.clear();
    const std::string file = wanted_show(in, config);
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
        log_line("glowgrid: " + why);
        return;
    }
    const std::string file = wanted_show(given, config);
    log_line("glowgrid: playing " + (file.empty() ? std::string("the built-in show") : file) + " anew");
}

std::vector<output_settings> wanted_outputs(const run_inputs& in, const service_config& config) {
    if (!in.command_line.empty()) return in.command_line;
    std::vector<output_settings> wanted;
    for (const configured_output& out : config.outputs) wanted.push_back(out.settings);
    return wanted;
}

// The colour is the player's to change: the command swaps it when it differs.
void ask_for_colour(const service_config& config) {
    if (!config.blue) return;
    const bool blue = *config.blue;
    player_post_task([blue] {
        if (player_snapshot().view.blue != blue) player_apply(command::swap_colour);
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
    log_line("glowgrid: schedule: " + describe_schedule(schedule) + " (this machine's time is " + clock + ")");
}

// The part of a reload that may take time: reads the file and checks it as a start
// would, reads the show, and changes the outputs. Any thread; `in` and `running_now`
// are its own copies.
reload_outcome read_reload(const run_inputs& in, const service_config& running_now) {
    notify_reloading();
    reload_outcome out;
    out.fresh = running_now;
    bool taken = in.config_file.empty() || read_config(in.config_file, out.fresh, out.why);
    std::string note;
    if (taken && !in.config_file.empty())
        taken = check_config({in.config_file, &out.fresh, &in.command_line, in.command_line_serve}, out.why, note);
    if (taken) taken = read_wanted_show(in, out.fresh, out.show_archive, out.why);
    if (taken && !in.config_file.empty()) {
        reload_control& control = reloads();
        const std::lock_guard hold(control.change);
        if (control.outputs == nullptr) {
            out.abandoned = true;
            return out;
        }
        taken = control.outputs->update(wanted_outputs(in, out.fresh), out.why);
        if (!taken) out.why = in.config_file + ": " + out.why;
    }
    out.taken = taken;
    return out;
}

// The rest of a reload, on the player's thread: the config it took is now in force (or
// the running one stays), in one line.
void take_reload(reload_outcome& out) {
    if (out.abandoned) return;
    if (out.taken && given.config_file.empty()) {
        switch_show(out.fresh, out.show_archive);
    } else if (out.taken) {
        const bool web_changed = out.fresh.serve != running.serve || out.fresh.token != running.token ||
                                 out.fresh.hosts != running.hosts;
        running = std::move(out.fresh);
        ask_for_colour(running);
        const std::size_t count = wanted_outputs(given, running).size();
        log_line("glowgrid: reloaded " + given.config_file + ": " + std::to_string(count) + " output" +
                 (count == 1 ? "" : "s") + ", " + std::to_string(running.schedule.size()) + " scheduled period" +
                 (running.schedule.size() == 1 ? "" : "s") +
                 (web_changed ? "; [web] takes effect at the next start" : ""));
        publish_schedule(running.schedule);
        say_schedule(running.schedule);
        switch_show(running, out.show_archive);
    } else {
        log_line("glowgrid: reload refused, the running settings stay: " + out.why);
    }
    notify_ready();
}

// SIGHUP, on the player's thread: a reload beside it, or one more after the one under way.
void reload_beside() {
    reload_control& control = reloads();
    if (!control.playing) return;
    {
        const std::lock_guard hold(control.turns);
        if (control.running) {
            control.again = true;
            return;
        }
        control.running = true;
    }
    std::thread([in = given, running_now = running] {
        auto out = std::make_shared<reload_outcome>(read_reload(in, running_now));
        player_post_task([out] {
            take_reload(*out);
            bool again = false;
            {
                const std::lock_guard hold(reloads().turns);
                reloads().running = false;
                again = std::exchange(reloads().again, false);
            }
            if (again) reload_beside();
        });
    }).detach();
}

} // namespace

bool start_live_config(const std::string& file, const service_config& config,
                       const std::vector<output_settings>& command_line_outputs, const std::string& show_file,
                       output_set& outputs, std::string& why, const std::optional<web_settings>& serve) {
    given = {file, command_line_outputs, serve, show_file};
    running = config;
    front.outputs = &outputs;
    front.schedule = &running.schedule;
    front.told_ready = false;
    front.outputs_ended = false;
    if (!outputs.update(wanted_outputs(given, running), why)) {
        if (given.command_line.empty() && !given.config_file.empty()) why = given.config_file + ": " + why;
        return false;
    }
    {
        reload_control& control = reloads();
        const std::lock_guard changing(control.change);
        const std::lock_guard taking_turns(control.turns);
        control.outputs = &outputs;
        control.running = false;
        control.again = false;
        control.playing = true;
    }
    publish_schedule(running.schedule);
    say_schedule(running.schedule);
    ask_for_colour(running);
    if (!given.config_file.empty() || !given.command_line_show.empty()) player_on_hangup(reload_beside);
    return true;
}

frame_consumer& live_front() { return front; }

bool reload_live_config(std::string& why) {
    reload_outcome out = read_reload(given, running);
    why = out.why;
    take_reload(out);
    return out.taken;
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
    {
        // Waits for a reload that is changing the outputs right now; a later one changes nothing.
        reload_control& control = reloads();
        control.playing = false;
        const std::lock_guard hold(control.change);
        control.outputs = nullptr;
    }
    notify_stopping();
    if (running.blank_on_stop) {
        static constexpr show::panel_frame dark{};
        outputs.consume(frame{dark, front.last_tick, true, false, {}});
    }
    outputs.close_all();
    player_on_hangup({});
    front.outputs = nullptr;
    // What the outputs and reloads said is written before the program ends, if standard
    // error takes it soon.
    log_flush();
}

} // namespace glowgrid
