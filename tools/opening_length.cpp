// opening_length: plays the show's opening headless, as a freshly loaded library plays
// it from the archive in use (SHOWCORE_ARCHIVE, or data/images.pak in the current
// directory), and prints its length in ticks on one line; with --parts, the tick at which
// each part of the opening begins instead. glowgrid runs it where it plays, so its
// recording default, its help and --from follow the archive in use.
#include "host_io/command_line.h"
#include "host_io/output_file.h"

#include "effects/roster.h"
#include "programme/programme.h"
#include "programme/roster_scenes.h"
#include "library/lifecycle.h"
#include "runtime/script.h"

#include <cstdio>

namespace {

bool opening_done = false;

void opening_then_stop() {
    show::opening();
    opening_done = true;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Plays the show's opening headless with the archive in the current directory and prints its "
                 "length in ticks on one line.",
                 "opening_length"};
    bool parts = false;
    app.add_flag("--parts", parts,
                 "Prints one line per part instead: the tick in whose step it begins and its name (digit_rain, "
                 "heading, then 'person N NICKNAME' for each person, loop)");
    if (const auto status = glowgrid::parse_command_line(app, argc, argv)) return *status;
    show::initialize();
    show::script_restart(&opening_then_stop);
    long ticks = 0;
    show::opening_part part = show::opening_part::not_begun;
    std::uint32_t person = 0; // the last person printed, from 1
    // The opening ends in the step that resumes the script after its last wait; that
    // step already belongs to the first scene of the loop.
    while (!opening_done) {
        show::step();
        ++ticks;
        if (!parts) continue;
        if (show::opening_now != part) {
            part = show::opening_now;
            if (part == show::opening_part::digit_rain) std::printf("%ld digit_rain\n", ticks);
            if (part == show::opening_part::heading) std::printf("%ld heading\n", ticks);
        }
        if (part == show::opening_part::names && show::roster_index + 1 != person) {
            person = show::roster_index + 1;
            std::printf("%ld person %u %s\n", ticks, static_cast<unsigned>(person),
                        show::roster[show::roster_index].anim_name);
        }
    }
    ticks -= 1;
    show::destroy();
    if (parts)
        std::printf("%ld loop\n", ticks + 1);
    else
        std::printf("%ld\n", ticks);
    return glowgrid::close_standard_output("opening_length") ? 0 : glowgrid::write_failed_status;
}
