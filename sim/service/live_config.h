// The config file's part in real-time play. A front stands between the player and the
// outputs: it hands them every frame dimmed or blanked as the daily schedule says, and
// tells systemd at the first frame that the service is up. SIGHUP reads the file again
// while the show goes on, on a thread beside the player so that no tick waits for the
// reading; a file with a mistake is refused in one line and the running settings stay.
// What is said goes through log_line, so a standard error nobody reads stops nothing.
#pragma once

#include "host/frame_consumer.h"
#include "outputs/output_set.h"
#include "service/config.h"
#include "web/web_settings.h"

#include <optional>
#include <string>
#include <vector>

namespace glowgrid {

// Opens the outputs (those of the command line when it names any, otherwise the file's)
// into `outputs`, asks the player for the file's colour, says in one line when the
// schedule dims or blanks the outputs, and makes SIGHUP reload `file` and the content
// file of the show (`show_file`, --show, which wins over the file's show; empty: none).
// Without either, SIGHUP stops play as it does without a config file.
// `command_line_serve` is --serve, which wins over [web] serve at a reload's check as at
// the start. False with one line when an output cannot be opened (naming the config
// file when the outputs are its own).
bool start_live_config(const std::string& file, const service_config& config,
                       const std::vector<output_settings>& command_line, const std::string& show_file,
                       output_set& outputs, std::string& why,
                       const std::optional<web_settings>& command_line_serve = std::nullopt);

// What the player hands its frames to: the front of the outputs given to start_live_config.
frame_consumer& live_front();

// Reads the file again, checks it as a start would (check_config) and applies it: the
// outputs, the colour, the schedule, and the content file of the show (a changed show
// starts anew from its opening, or from where --from says). All at once, on the calling
// thread, which is the player's or one before play; SIGHUP does the same with the
// reading and the outputs' change on a thread beside the player (one reload at a time;
// a SIGHUP meanwhile reloads once more after it). False with the line it said when the
// file, the content file or an output was refused; the running settings and the
// running show then stay. The server keeps its address and token until the next start,
// and the line says so when [web] changed.
bool reload_live_config(std::string& why);

// The schedule as it stands, for the status page: whether the running config has one,
// the brightness the outputs get now (percent) and the period in force, if any. Any
// thread; it follows the frames.
struct schedule_status {
    bool configured = false;
    int brightness = 100;
    std::optional<schedule_period> period;
};
schedule_status live_schedule();

// For play that nothing watches but the outputs (--headless without --serve): once every
// output has ended for good, play ends with one line, and outputs_have_ended() says so
// afterwards (glowgrid then exits with status 1, for a supervisor to start it again).
void end_play_when_outputs_end();
bool outputs_have_ended();

// After play: one dark frame to every output when the file asks for it, then each
// output's goodbye (E1.31's stream-terminated packets), and systemd is told. A reload
// under way changes nothing any more (one changing the outputs right now is let finish,
// which takes no longer than opening them); what was logged is written if standard
// error takes it within a second.
void stop_live_config(output_set& outputs);

} // namespace glowgrid
