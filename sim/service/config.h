// glowgrid's config file (`glowgrid --config FILE`, TOML): the outputs, the board's
// colour, the web view and a daily schedule, for a board that runs as a service.
// docs/glowgrid.toml is the documented example.
#pragma once

#include "outputs/output_settings.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace glowgrid {

// What a config file may hold at most: its size, and how many outputs and scheduled
// periods it gives. Anything past these is refused, never read on.
inline constexpr std::size_t most_config_bytes = 1024 * 1024;
inline constexpr std::size_t most_periods = 100;

// A place in the config file, for messages: line and column from 1 (0: none).
struct config_place {
    int line = 0;
    int column = 0;
};

// One [[output]] table: its URL and parameters, checked as `--output` checks them. Files
// it names (raw:PATH, map, cid_file) are made absolute against the config file's folder.
struct configured_output {
    output_settings settings;
    int line = 0;        // where its [[output]] table starts, for messages
    config_place map_at; // where its map file is named (the map key's value, or the url)
};

// A daily period in local time, from `from` up to (not including) `until`, minutes after
// midnight; it runs past midnight when until < from. brightness is a percentage of every
// level: 0 blanks the board, 1..99 dims it.
struct schedule_period {
    int from = 0;
    int until = 0;
    int brightness = 0;
};

struct service_config {
    std::vector<configured_output> outputs; // in the file's order, no two alike
    std::optional<bool> blue;               // colour = "red" (false) or "blue" (true)
    bool blank_on_stop = false;             // send a dark frame to every output before exiting
    std::optional<std::string> serve;       // [web] serve = "[ADDR:]PORT", checked as --serve is
    std::optional<std::string> token;       // [web] token, checked as the web server checks it
    std::vector<std::string> hosts;         // [web] hosts: more names the server answers to
    config_place serve_at;                  // where serve is given, for messages
    std::vector<schedule_period> schedule;
    std::optional<std::string> show;        // show = "FILE": a content file to play, made absolute
};

// Reads and checks `file`. False with `why` set to one line, "FILE:LINE:COLUMN: what was
// expected", for a file that is not TOML, or holds an unknown key, a value of the wrong
// type or out of range, the same output twice, or more outputs or periods than allowed;
// "FILE: cannot read: ..." for one that is missing, not a regular file (a FIFO, a
// device) or larger than most_config_bytes, which is never read past that. Files it
// names are not read here (check_config reads them).
bool read_config(const std::string& file, service_config& config, std::string& why);

// The same for text already in memory; `name` stands for the file in messages.
bool parse_config(const std::string& text, const std::string& name, service_config& config, std::string& why);

// The brightness in percent that the schedule gives at `minute` after midnight: the
// lowest of the periods that hold it, 100 outside them all.
int scheduled_brightness(const std::vector<schedule_period>& schedule, int minute);

} // namespace glowgrid
