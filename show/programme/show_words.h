// The show's words: the digit rain's label, the four long texts and the roster. They are
// the tables the library was built with, unless the archive in use carries a content
// record (archive/content_record.h), whose words then replace them for as long as that
// archive is loaded.
#pragma once

#include <span>

namespace show {

struct roster_entry;

// The tables compiled from the content file at build time.
extern const std::span<const roster_entry> builtin_roster;
extern const char builtin_label[5];

// What the archive gave.
enum class words_source {
    builtin, // no content record: the built-in tables
    archive, // the content record's words are in use
    refused, // a content record that breaks a rule: the built-in tables, one line said why
};

// Looks for the content record in the loaded archive and, when it is sound, makes the
// roster, the label and the texts its own (allocating the roster's table once). A broken
// one prints one line on standard error naming `archive_name`. Call after archive_load.
words_source words_load(const char* archive_name);

// Back to the built-in tables; releases what words_load allocated.
void words_release();

// Prints one line on standard error naming every roster member whose portrait the
// loaded archive lacks (the show then plays their names without one). Call after
// prepare_images.
void report_missing_portraits(const char* archive_name);

} // namespace show
