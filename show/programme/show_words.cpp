/*
 * Switches the roster, the label and the long texts between the built-in tables and the words of
 * the loaded archive's content record. words_load first goes back to the built-in tables and
 * replaces them only once the record is checked and memory obtained, so every early return leaves
 * them in use. Words taken from a record still point into the archive, so words_release must run
 * before that archive is released.
 */
#include "programme/show_words.h"

#include "archive/archive.h"
#include "archive/content_record.h"
#include "archive/images.h"
#include "archive/resource.h"
#include "effects/digit_rain.h"
#include "effects/roster.h"
#include "programme/text_table.h"
#include "runtime/board.h"
#include "runtime/platform.h"

#include <cstdio>
#include <cstring>

namespace show {
namespace {

// The roster's table for a content record's people, from heap_allocate; null while the
// built-in tables are in use. Set by words_load, released by words_release.
constinit roster_entry* own_people = nullptr;
// The checked words of the content record, pointing into the archive's directory.
constinit content_words words{};

void use_builtin() {
    roster = builtin_roster;
    label_text = builtin_label;
    text_table = builtin_text_table;
}

// The content record at the directory's root, or nothing.
const resource* find_content(resource& found) {
    found = find_resource(content_record_name);
    return found.found && found.type == record_content ? &found : nullptr;
}

} // namespace

words_source words_load(const char* archive_name) {
    words_release();
    resource found{};
    if (find_content(found) == nullptr) return words_source::builtin;
    const content_problem problem = read_content_record(found.payload, words);
    char line[300];
    if (problem.found) {
        std::snprintf(line, sizeof line, "%s: %s; playing the built-in show", archive_name, problem.text);
        error_line(line);
        return words_source::refused;
    }
    own_people = static_cast<roster_entry*>(heap_allocate(words.people_count * sizeof(roster_entry)));
    if (own_people == nullptr) {
        std::snprintf(line, sizeof line, "%s: out of memory for the roster; playing the built-in show", archive_name);
        error_line(line);
        return words_source::refused;
    }
    for (std::size_t i = 0; i < words.people_count; ++i)
        own_people[i] = {words.people[i].full_name, words.people[i].display_name, words.people[i].nickname};
    roster = {own_people, words.people_count};
    label_text = words.label;
    // Only the text pointers change. The draw ranges stay, so an archive's texts keep the weights
    // 100, 100, 100 and 40.
    for (std::size_t t = 0; t < text_table.size(); ++t) text_table[t].text = words.texts[t];
    return words_source::archive;
}

void words_release() {
    // The roster must leave own_people before that table is freed, or it would point at released
    // memory.
    use_builtin();
    heap_release(own_people);
    own_people = nullptr;
}

void report_missing_portraits(const char* archive_name) {
    char line[1024];
    int length = std::snprintf(line, sizeof line, "%s: no portrait for", archive_name);
    std::size_t missing = 0;
    for (const roster_entry& person : roster) {
        const std::optional<image_frames> image = trusted_image(find_resource(person.anim_name));
        // A portrait counts as present only when each frame is exactly one panel, 576 bytes, and
        // there is at least one frame.
        if (image && image->frame_size == panel_bytes && image->frame_count != 0) continue;
        ++missing;
        // snprintf returns the length the full text needed, so length can pass the buffer's size.
        // From 1010, 20 more characters give 1030: the line is cut at 1023 characters, and the
        // check below then stops further writes while missing still counts.
        const std::size_t used = static_cast<std::size_t>(length);
        if (used < sizeof line)
            length += std::snprintf(line + used, sizeof line - used, "%s %s", missing == 1 ? "" : ",", person.anim_name);
    }
    if (missing == 0) return;
    const std::size_t used = static_cast<std::size_t>(length);
    if (used < sizeof line)
        std::snprintf(line + used, sizeof line - used, " (%zu of %zu: their names play without one)", missing,
                      roster.size());
    error_line(line);
}

} // namespace show
