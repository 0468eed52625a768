// opening_length: plays the show's opening headless, as a freshly loaded library plays
// it from the archive in the current directory, and prints its length in ticks on one
// line. glowgrid runs it where it plays, so its recording default and its help follow
// the archive in use.
#include "host/command_line.h"
#include "host/output_file.h"

#include "programme/programme.h"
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
    if (const auto status = glowgrid::parse_command_line(app, argc, argv)) return *status;
    show::initialize();
    show::script_restart(&opening_then_stop);
    long ticks = 0;
    // The opening ends in the step that resumes the script after its last wait; that
    // step already belongs to the first scene of the loop.
    while (!opening_done) {
        show::step();
        ++ticks;
    }
    ticks -= 1;
    show::destroy();
    std::printf("%ld\n", ticks);
    return glowgrid::close_standard_output("opening_length") ? 0 : glowgrid::write_failed_status;
}
