// The config file's part in real-time play. A front stands between the player and the
// outputs: it hands them every frame dimmed or blanked as the daily schedule says, and
// tells systemd at the first frame that the service is up. SIGHUP reads the file again
// while the show goes on; a file with a mistake is refused in one line and the running
// settings stay.
#pragma once

#include "host/frame_consumer.h"
#include "outputs/output_set.h"
#include "service/config.h"

#include <string>
#include <vector>

namespace glowgrid {

// Opens the outputs (those of the command line when it names any, otherwise the file's)
// into `outputs`, asks the player for the file's colour and makes SIGHUP reload `file`
// and the content file of `show_file` (--show; empty: none). Without either SIGHUP stops
// play as it does without a config file. False with one line when an output cannot be
// opened.
bool start_live_config(const std::string& file, const service_config& config,
                       const std::vector<output_settings>& command_line, const std::string& show_file,
                       output_set& outputs, std::string& why);

// What the player hands its frames to: the front of the outputs given to start_live_config.
frame_consumer& live_front();

// Reads the file again and applies it: the outputs, the colour, the schedule, and the
// content file of the show (a changed show starts anew from its opening, or from where
// --from says). On the player's thread (SIGHUP runs it there). False with the line it
// printed when the file, the content file or an output was refused; the running settings
// and the running show then stay. The server keeps its address and token until the next
// start, and the line says so when [web] changed.
bool reload_live_config(std::string& why);

// After play: one dark frame to every output when the file asks for it, then each
// output's goodbye (E1.31's stream-terminated packets), and systemd is told.
void stop_live_config(output_set& outputs);

} // namespace glowgrid
