/*
 * Collects the nicknames the show will look for, then looks each up among the archive's records
 * and gathers those without a playable image into a single message. An archive that did not load
 * yields no problems here.
 */
#include "roster_check.h"

#include "pak_writer.h"

#include "archive/content_record.h"
#include "effects/roster.h"

namespace imagepak {

std::vector<std::string> roster_problems(const pak_contents& pak, const std::string& file_name) {
    std::vector<std::string> problems;
    if (!pak.loaded) return problems;
    std::vector<std::string> nicknames;
    std::string whose = "the built-in show's roster";
    const pak_record* content = find_record(pak, show::content_record_name);
    // A record of this name but another type counts as absent, so the built-in roster is used.
    if (content != nullptr && content->type == show::record_content) {
        show::content_words words{};
        const show::content_problem problem = read_content_record(content->payload, words);
        // Without a readable record there is no roster to check portraits against, so this is the
        // only problem reported.
        if (problem.found) {
            problems.push_back(file_name + ": " + problem.text);
            return problems;
        }
        whose = "the archive's roster";
        for (std::size_t i = 0; i < words.people_count; ++i) nicknames.emplace_back(words.people[i].nickname);
    } else {
        for (const show::roster_entry& person : show::roster) nicknames.emplace_back(person.anim_name);
    }
    std::string missing;
    std::size_t count = 0;
    for (const std::string& nickname : nicknames) {
        const pak_record* image = find_record(pak, nickname);
        // Only the pixel count is tested, so 48 x 12 passes as well as 24 x 24.
        const bool plays = image != nullptr && image->type == show::record_image && image->image_ok &&
                           image->frame_count > 0 && image->width * image->height == 576;
        if (plays) continue;
        missing += (count++ == 0 ? " " : ", ") + nickname;
    }
    if (count > 0)
        problems.push_back(file_name + ": no portrait for" + missing + " (" + std::to_string(count) + " of " +
                           std::to_string(nicknames.size()) + " in " + whose + ")");
    return problems;
}

} // namespace imagepak
