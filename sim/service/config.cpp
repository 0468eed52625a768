// The config file is trusted for nothing: every key is checked against the keys allowed
// in its table, every value for its type and range, and the first problem ends reading
// with one line that points at it. Nothing of a file with a problem is used.
#include "service/config.h"

#include "host_io/small_file.h"
#include "service/schedule.h"
#include "web/web_settings.h"

#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <unordered_map>

namespace glowgrid {
namespace {

// A problem found while reading; `where` is the node it is about.
struct config_problem {
    toml::source_region where;
    std::string what;
};

// A message stays one line of plain text: control characters from the file, or from the
// TOML library quoting it, are shown as '?'.
std::string one_line(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}

std::string place(const std::string& name, const toml::source_position& at) {
    return name + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

[[noreturn]] void fail(const toml::node& at, std::string what) { throw config_problem{at.source(), std::move(what)}; }

// Refuses any key of `table` that is not in `allowed` (the list is part of the message).
void only_keys(const toml::table& table, std::initializer_list<std::string_view> allowed, const char* table_name) {
    for (const auto& [key, value] : table) {
        if (std::find(allowed.begin(), allowed.end(), key.str()) != allowed.end()) continue;
        std::string list;
        for (const std::string_view k : allowed) list += (list.empty() ? "" : ", ") + std::string(k);
        throw config_problem{key.source().begin.line != 0 ? key.source() : value.source(),
                             "unknown key '" + std::string(key.str()) + "' in " + table_name + " (expected " + list +
                                 ")"};
    }
}

const toml::table& as_table(const toml::node& node, const char* what) {
    if (const toml::table* t = node.as_table()) return *t;
    fail(node, std::string("expected a table for ") + what);
}

std::string as_string(const toml::node& node, const char* key) {
    if (const auto* s = node.as_string()) return s->get();
    fail(node, std::string("expected a string for ") + key);
}

bool as_bool(const toml::node& node, const char* key) {
    if (const auto* b = node.as_boolean()) return b->get();
    fail(node, std::string("expected true or false for ") + key);
}

int as_int(const toml::node& node, const char* key, int low, int high) {
    const auto* i = node.as_integer();
    if (i == nullptr) fail(node, std::string("expected a whole number for ") + key);
    if (i->get() < low || i->get() > high)
        fail(node, std::string(key) + " must be " + std::to_string(low) + " to " + std::to_string(high) + ", not " +
                       std::to_string(i->get()));
    return static_cast<int>(i->get());
}

// "HH:MM", 00:00 to 23:59, as minutes after midnight; a TOML time of whole minutes
// (22:00:00) is taken as well.
int as_time_of_day(const toml::node& node, const char* key) {
    if (const auto* t = node.as_time(); t != nullptr && t->get().second == 0 && t->get().nanosecond == 0)
        return t->get().hour * 60 + t->get().minute;
    const auto* s = node.as_string();
    const std::string text = s != nullptr ? s->get() : std::string();
    const bool shaped = text.size() == 5 && text[2] == ':' &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c == ':' || (c >= '0' && c <= '9'); });
    const int hours = shaped ? (text[0] - '0') * 10 + (text[1] - '0') : -1;
    const int minutes = shaped ? (text[3] - '0') * 10 + (text[4] - '0') : -1;
    if (hours < 0 || hours > 23 || minutes > 59)
        fail(node, std::string("expected a time of day \"HH:MM\" (00:00 to 23:59) for ") + key);
    return hours * 60 + minutes;
}

// An output parameter's value as the URL's query would spell it.
std::string parameter_text(const toml::node& value, std::string_view key) {
    if (const auto* text = value.as_string()) return text->get();
    if (const auto* whole = value.as_integer()) return std::to_string(whole->get());
    if (const auto* b = value.as_boolean()) return b->get() ? "yes" : "no";
    if (const auto* f = value.as_floating_point()) {
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, f->get());
        return std::string(text, written.ptr);
    }
    fail(value, "expected a string, a number or true/false for the output parameter '" + std::string(key) + "'");
}

// A file an output names, relative to the config file's folder unless absolute; "-"
// (standard output) and "" (none) stay.
void anchor(std::string& file, const std::filesystem::path& folder) {
    if (file.empty() || file == "-" || std::filesystem::path(file).is_absolute()) return;
    file = (folder / file).lexically_normal().string();
}

config_place place_of(const toml::node& node) {
    return {static_cast<int>(node.source().begin.line), static_cast<int>(node.source().begin.column)};
}

// An [[output]] table: `url` plus any of the URL's query parameters as keys of their own,
// each checked by the outputs' own rules as a command line's are. A refusal of the whole
// points at the value of the parameter it is about.
configured_output read_output(const toml::node& node, const std::filesystem::path& folder) {
    const toml::table& table = as_table(node, "[[output]]");
    const toml::node* url_node = table.get("url");
    if (url_node == nullptr) fail(node, "[[output]] needs a url, for example url = \"e131://192.0.2.10\"");
    configured_output out{{}, static_cast<int>(node.source().begin.line), place_of(*url_node)};
    std::string why;
    if (!read_output_url(as_string(*url_node, "url"), out.settings, why)) fail(*url_node, why);
    // The key each parameter was given by, for a refusal to point at; two spellings of one
    // parameter (colour and color) are the parameter given twice.
    std::map<std::string_view, const toml::node*, std::less<>> given;
    for (const auto& [key, value] : table) {
        if (key.str() == "url") continue;
        const std::string_view own = parameter_named(key.str());
        if (!own.empty() && !given.emplace(own, &value).second)
            throw config_problem{key.source(), "parameter " + std::string(own) + " is given twice; allowed: once"};
        if (set_output_parameter(out.settings, key.str(), parameter_text(value, key.str()), why)) {
            if (own == "map") out.map_at = place_of(value);
            continue;
        }
        // An unknown name is the key's fault, a bad value the value's.
        if (own.empty()) throw config_problem{key.source(), why};
        fail(value, why);
    }
    std::string parameter;
    if (!validate_output_settings(out.settings, why, &parameter)) {
        const auto about = given.find(parameter);
        fail(about != given.end() ? *about->second : parameter.empty() ? node : *url_node, why);
    }
    if (out.settings.protocol == output_protocol::raw) anchor(out.settings.raw_path, folder);
    anchor(out.settings.device, folder);
    anchor(out.settings.wiring.map_file, folder);
    anchor(out.settings.cid_file, folder);
    return out;
}

// An output as two alike outputs are the same: everything but the spelling of the URL (a
// protocol's own port or first universe written out or left to its default).
output_settings normalised(output_settings s) {
    s.url.clear();
    if (s.port == 0 && s.protocol != output_protocol::raw) s.port = default_port(s.protocol);
    s.universe = first_universe(s);
    return s;
}

// Where an output sends, as a key: outputs alike have the same one, and outputs that
// differ mostly differ here, so the duplicate check compares few pairs, not all.
std::string destination_key(const output_settings& normal) {
    return std::to_string(static_cast<int>(normal.protocol)) + " " + normal.host + " " +
           std::to_string(normal.port) + " " + normal.raw_path + " " + normal.device + " " + std::to_string(normal.universe);
}

schedule_period read_period(const toml::node& node) {
    const toml::table& table = as_table(node, "[[schedule]]");
    only_keys(table, {"from", "until", "brightness"}, "[[schedule]]");
    for (const char* needed : {"from", "until", "brightness"})
        if (table.get(needed) == nullptr) fail(node, std::string("[[schedule]] needs ") + needed);
    schedule_period period;
    period.from = as_time_of_day(*table.get("from"), "from");
    period.until = as_time_of_day(*table.get("until"), "until");
    period.brightness = as_int(*table.get("brightness"), "brightness", 0, 99);
    if (period.from == period.until) fail(*table.get("until"), "until must differ from from");
    return period;
}

// [web], by the web server's own rules, so a file that passes here serves at the next start.
void read_web(const toml::node& node, service_config& config) {
    const toml::table& table = as_table(node, "[web]");
    only_keys(table, {"serve", "token", "hosts"}, "[web]");
    std::string why;
    if (const toml::node* serve = table.get("serve")) {
        config.serve = as_string(*serve, "serve");
        web_settings listen;
        if (!parse_listen_address(*config.serve, listen, why, "serve")) fail(*serve, why);
        config.serve_at = place_of(*serve);
    }
    if (const toml::node* token = table.get("token")) {
        config.token = as_string(*token, "token");
        if (config.token->empty()) fail(*token, "token must not be empty");
        web_settings guarded;
        guarded.token = *config.token;
        if (!validate_web_settings(guarded, why)) fail(*token, why);
    }
    if (const toml::node* hosts = table.get("hosts")) {
        const toml::array* list = hosts->as_array();
        if (list == nullptr) fail(*hosts, "expected a list of names for hosts, as hosts = [\"board.local\"]");
        std::vector<std::string> names;
        for (const toml::node& host : *list) {
            web_settings named;
            named.hosts = {as_string(host, "hosts")};
            if (!validate_web_settings(named, why)) fail(host, why);
            names.push_back(named.hosts.front());
        }
        config.hosts = std::move(names);
    }
}

void read_document(const toml::table& document, const std::filesystem::path& folder, service_config& config) {
    only_keys(document, {"colour", "blank_on_stop", "show", "output", "web", "schedule"}, "the file");
    if (const toml::node* colour = document.get("colour")) {
        const std::string name = as_string(*colour, "colour");
        if (name != "red" && name != "blue") fail(*colour, "colour must be \"red\" or \"blue\", not \"" + name + "\"");
        config.blue = name == "blue";
    }
    if (const toml::node* blank = document.get("blank_on_stop")) config.blank_on_stop = as_bool(*blank, "blank_on_stop");
    if (const toml::node* show = document.get("show")) {
        std::string file = as_string(*show, "show");
        if (file.empty()) fail(*show, "show must name a content file, as show = \"my-show/show.toml\"");
        anchor(file, folder);
        config.show = file;
    }
    if (const toml::node* outputs = document.get("output")) {
        const toml::array* list = outputs->as_array();
        if (list == nullptr) fail(*outputs, "expected [[output]] tables for output");
        // The outputs read so far, normalised, by where they send.
        std::unordered_multimap<std::string, std::pair<output_settings, int>> seen;
        for (const toml::node& entry : *list) {
            if (config.outputs.size() == most_outputs)
                fail(entry, "more than " + std::to_string(most_outputs) + " outputs; a config file may give at most " +
                                std::to_string(most_outputs));
            configured_output out = read_output(entry, folder);
            output_settings normal = normalised(out.settings);
            std::string key = destination_key(normal);
            const auto [first, last] = seen.equal_range(key);
            for (auto same = first; same != last; ++same)
                if (same->second.first == normal)
                    fail(entry, "duplicate output " + out.settings.url + " (the same as at line " +
                                    std::to_string(same->second.second) + ")");
            seen.emplace(std::move(key), std::pair(std::move(normal), out.line));
            config.outputs.push_back(std::move(out));
        }
    }
    if (const toml::node* web = document.get("web")) read_web(*web, config);
    if (const toml::node* schedule = document.get("schedule")) {
        const toml::array* list = schedule->as_array();
        if (list == nullptr) fail(*schedule, "expected [[schedule]] tables for schedule");
        for (const toml::node& entry : *list) {
            if (config.schedule.size() == most_periods)
                fail(entry, "more than " + std::to_string(most_periods) +
                                " scheduled periods; a config file may give at most " + std::to_string(most_periods));
            config.schedule.push_back(read_period(entry));
        }
    }
}

// The text of line `number` (from 1) of `text`.
std::string_view line_of(std::string_view text, std::size_t number) {
    for (std::size_t line = 1; line < number && !text.empty(); ++line) {
        const auto end = text.find('\n');
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return text.substr(0, text.find('\n'));
}

std::string lower_case(std::string_view word) {
    std::string lower(word);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// What the TOML reader could not read, in its own words, or in plainer ones for the
// commonest slip: a word written without quotes (zigzag = yes, colour = red), which
// the reader only calls a value of no type. The message points at the word.
std::string parse_problem(std::string_view text, const std::string& name, const toml::parse_error& error) {
    const toml::source_position at = error.source().begin;
    const std::string reader_said = place(name, at) + ": " + std::string(error.description());
    const std::string_view line = line_of(text, at.line);
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || line.find_first_of("\"'[{") < equals) return reader_said;
    const auto start = line.find_first_not_of(" \t", equals + 1);
    if (start == std::string_view::npos || at.column < start + 1) return reader_said;
    std::string_view word = line.substr(start, line.find('#', start) - start);
    word = word.substr(0, word.find_last_not_of(" \t\r") + 1);
    const bool bare_word = !word.empty() && ((word[0] >= 'a' && word[0] <= 'z') || (word[0] >= 'A' && word[0] <= 'Z')) &&
                           word.find_first_of("\"'[]{}=") == std::string_view::npos;
    // A time of day without quotes: 22:00 (TOML's own times need seconds, 22:00:00).
    const bool bare_time = word.find(':') != std::string_view::npos &&
                           word.find_first_not_of("0123456789:") == std::string_view::npos;
    if (!bare_word && !bare_time) return reader_said;
    const std::string lower = lower_case(word);
    const std::string given(word);
    std::string plain = given + " must be written \"" + given + "\" (in quotes)";
    if (lower == "yes" || lower == "on") plain += ", or as true";
    if (lower == "no" || lower == "off") plain += ", or as false";
    if (lower == "true" || lower == "false") plain = given + " must be written " + lower + ", in small letters";
    else if (lower.size() >= 2 && (std::string_view("true").starts_with(lower) || std::string_view("false").starts_with(lower)))
        plain = given + " must be written true or false";
    return name + ":" + std::to_string(at.line) + ":" + std::to_string(start + 1) + ": " + plain;
}

} // namespace

bool parse_config(const std::string& text, const std::string& name, service_config& config, std::string& why) {
    service_config parsed;
    try {
        const toml::table document = toml::parse(text, name);
        std::error_code no_folder;
        read_document(document, std::filesystem::absolute(name, no_folder).parent_path(), parsed);
    } catch (const toml::parse_error& e) {
        why = one_line(parse_problem(text, name, e));
        return false;
    } catch (const config_problem& p) {
        why = one_line(place(name, p.where.begin) + ": " + p.what);
        return false;
    }
    config = std::move(parsed);
    return true;
}

bool read_config(const std::string& file, service_config& config, std::string& why) {
    const small_file read = read_small_file(file, most_config_bytes);
    if (read.fault != small_file_fault::none) {
        why = one_line(file + ": cannot read: " + small_file_problem(read, most_config_bytes, "a config file"));
        return false;
    }
    return parse_config(read.text, file, config, why);
}

int scheduled_brightness(const std::vector<schedule_period>& schedule, int minute) {
    return schedule_at(schedule, minute).brightness;
}

} // namespace glowgrid
