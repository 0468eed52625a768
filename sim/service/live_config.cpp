#include "service/live_config.h"

#include "host/own_show.h"
#include "host/player.h"
#include "service/notify.h"

#include <array>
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
        const int brightness = scheduled_brightness(*schedule, local_minute());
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

    output_set* outputs = nullptr;                          // set by start_live_config
    const std::vector<schedule_period>* schedule = nullptr; // the running config's
    bool told_ready = false;                                // systemd heard READY=1
    std::uint64_t last_tick = 0;                            // of the last frame, for the dark one at the end

private:
    std::array<std::uint8_t, 576> dimmed{}; // the frame as the outputs get it, levels 0..63
};

// The running state, all on the player's thread once play has begun.
std::string config_file;                   // absolute; empty without --config
service_config running;                    // the config in force
std::vector<output_settings> command_line; // --output: these win over the file's outputs
std::string command_line_show;             // --show: wins over the file's show
scheduled_front front;

// The content file of the show to play; empty for the built-in show.
std::string wanted_show(const service_config&) { return command_line_show; }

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

} // namespace

bool start_live_config(const std::string& file, const service_config& config,
                       const std::vector<output_settings>& command_line_outputs, const std::string& show_file,
                       output_set& outputs, std::string& why) {
    config_file = file;
    command_line_show = show_file;
    running = config;
    command_line = command_line_outputs;
    front.outputs = &outputs;
    front.schedule = &running.schedule;
    front.told_ready = false;
    if (!outputs.update(wanted_outputs(running), why)) return false;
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
    std::vector<std::uint8_t> show_archive;
    if (taken) taken = read_wanted_show(fresh, show_archive, why);
    if (taken && !config_file.empty()) {
        taken = front.outputs->update(wanted_outputs(fresh), why);
        if (!taken) why = config_file + ": " + why;
    }
    if (taken && config_file.empty()) {
        switch_show(fresh, show_archive);
    } else if (taken) {
        const bool web_changed = fresh.serve != running.serve || fresh.token != running.token;
        running = std::move(fresh);
        ask_for_colour(running);
        const std::size_t count = wanted_outputs(running).size();
        std::fprintf(stderr, "glowgrid: reloaded %s: %zu output%s, %zu scheduled period%s%s\n", config_file.c_str(),
                     count, count == 1 ? "" : "s", running.schedule.size(), running.schedule.size() == 1 ? "" : "s",
                     web_changed ? "; [web] takes effect at the next start" : "");
        switch_show(running, show_archive);
    } else {
        std::fprintf(stderr, "glowgrid: reload refused, the running settings stay: %s\n", why.c_str());
    }
    notify_ready();
    return taken;
}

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
