// content_sheet: one PNG sheet of a content file as the show will draw it, for a person
// to look at before building: the label, every person's name as the presentation
// spells it with its first portrait frames, and each long text as it scrolls.
//
//   content_sheet OUT.png [CONTENT]      (CONTENT defaults to the shipped content/show.toml)
//
// Rows from the top: the label as its characters come to rest; then one row per person:
// the embossed letter frames, the six transitions from the first letter to the second
// (two frames each, a third and two thirds of the way), a dark frame, and the first four
// portrait frames; then each text, scrolled in the looks in turn, a frame every 24 ticks, so the frames join up.
// The file is checked first, exactly as the build checks it.
#include "content_file.h"
#include "panel_png.h"

#include "host/command_line.h"
#include "host/data_folder.h"
#include "host/output_file.h"

#include "effects/compositor.h"
#include "effects/digit_rain.h"
#include "effects/effect_probes.h"
#include "effects/name_show.h"
#include "library/lifecycle.h"
#include "programme/text_scenes.h"
#include "runtime/panel.h"
#include "runtime/script.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

namespace {

using frame = show::panel_frame;

constexpr std::size_t portrait_frames = 4;
constexpr long text_spacing = 24; // ticks between frames: the text moves on by exactly the panel

// The fonts' text art and the shipped show: the installed copies when the data folder
// holds them, otherwise the source tree's (a build's run directory).
struct shipped_files {
    std::filesystem::path fonts;   // the folder of small_font.txt and large_font.txt
    std::filesystem::path content; // the content file drawn when none is given
};

shipped_files find_shipped_files() {
    const std::filesystem::path installed = glowgrid::data_folder();
    std::error_code error;
    // A build's run directory holds the fonts too, for glowgrid, but no example show.
    if (!installed.empty() && std::filesystem::is_regular_file(installed / "example-show" / "show.toml", error))
        return {installed / "fonts", installed / "example-show" / "show.toml"};
    return {SHOW_SOURCE_DIR "/show/text/fonts", SHOW_SOURCE_DIR "/content/show.toml"};
}

// The label with its first `characters` characters at rest, as the digit rain leaves it.
frame label_frame(const std::string& label, std::size_t characters) {
    frame f{};
    for (std::size_t i = 0; i < characters; ++i) {
        const std::array<std::uint8_t, 5> g = show::label_glyph(label[i]);
        for (std::size_t r = 0; r < 5; ++r)
            for (std::size_t c = 0; c < 5; ++c)
                if ((g[r] >> (4 - c)) & 1) f[(9 + r) * 24 + 6 * i + c] = 63;
    }
    return f;
}

// The letter frames of the name, then two frames of each transition from letter 1 to 2.
std::vector<frame> name_frames(const std::string& display_name) {
    std::vector<frame> out;
    show::name_show_start(display_name.c_str(), 0);
    const show::name_show_state s = show::name_show_status();
    for (std::uint32_t k = 0; k < s.letter_count; ++k) {
        frame f;
        std::memcpy(f.data(), s.letter_frames + 576u * k, 576);
        out.push_back(f);
    }
    const std::uint8_t* a = s.letter_frames + 576u * std::min<std::uint32_t>(1, s.letter_count - 1);
    const std::uint8_t* b = s.letter_frames + 576u * std::min<std::uint32_t>(2, s.letter_count - 1);
    for (const show::name_transition& t : show::name_transitions)
        for (const std::uint8_t blend : {8, 16}) {
            t.transition(a, b, blend);
            out.push_back(show::panel);
        }
    return out;
}

// Set before each pass of a text: what it scrolls and in which look.
const char* pass_text = nullptr;
std::size_t pass_style = 0;
bool pass_finished = false;

void one_pass() {
    show::text_segment(pass_text, pass_style);
    pass_finished = true;
}

std::vector<frame> scrolled_frames(const std::string& text, std::size_t style) {
    pass_text = text.c_str();
    pass_style = style;
    pass_finished = false;
    show::script_restart(&one_pass);
    std::vector<frame> out;
    for (long tick = 1; !pass_finished; ++tick) {
        show::step();
        show::render();
        if (tick % text_spacing == 0) out.push_back(show::panel);
    }
    return out;
}

// Appends the frames as whole rows of `width`, the last one filled up with dark frames.
void add_rows(std::vector<frame>& sheet, const std::vector<frame>& frames, std::size_t width) {
    sheet.insert(sheet.end(), frames.begin(), frames.end());
    while (sheet.size() % width != 0) sheet.push_back(frame{});
}

} // namespace

int main(int argc, char** argv) {
    // A closed pipe on standard output shows as a failed write, which is reported.
    std::signal(SIGPIPE, SIG_IGN);
    std::string out_arg;
    const shipped_files shipped = find_shipped_files();
    std::string content_path = shipped.content.string();
    CLI::App app{"Draws one PNG sheet of a content file as the show will draw it: the label, every person's "
                 "name with the first portrait frames, and each long text as it scrolls. The file is checked "
                 "first, exactly as the build checks it.",
                 "content_sheet"};
    app.add_option("OUT.png", out_arg, "The picture to write (\"-\": standard output)")->required();
    app.add_option("CONTENT", content_path, "The content file (default: the shipped show, " + content_path + ")");
    if (const auto status = glowgrid::parse_command_line(app, argc, argv)) return *status;

    content::show_content c;
    try {
        const content::font_repertoire fonts =
            content::read_fonts((shipped.fonts / "small_font.txt").string(), (shipped.fonts / "large_font.txt").string());
        c = content::read_content(content_path, fonts);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    // The show starts by loading data/images.pak from the working folder; the sheet draws
    // the content file's own portraits, but the data folder (the run folder beside this
    // program, or the installed one) keeps the show from reporting a missing archive.
    // The working folder changes below, so a named picture is held by its whole path.
    const std::string out = out_arg == "-" ? out_arg : std::filesystem::absolute(out_arg).string();
    std::string ignored;
    glowgrid::enter_data_folder(ignored);
    show::initialize();
    std::vector<std::vector<frame>> names;
    std::size_t width = 24;
    for (const content::person& p : c.people) {
        names.push_back(name_frames(p.display_name));
        width = std::max(width, names.back().size() + 1 + portrait_frames);
    }

    std::vector<frame> sheet;
    std::vector<frame> label;
    for (std::size_t i = 1; i <= 4; ++i) label.push_back(label_frame(c.label, i));
    add_rows(sheet, label, width);
    for (std::size_t i = 0; i < c.people.size(); ++i) {
        std::vector<frame> row = names[i];
        row.resize(width - portrait_frames, frame{});
        const imagepak::animation& a = c.people[i].frames;
        for (std::size_t f = 0; f < std::min(portrait_frames, a.frame_count()); ++f) {
            frame shown;
            std::copy_n(a.levels.begin() + static_cast<std::ptrdiff_t>(f * 576), 576, shown.begin());
            row.push_back(shown);
        }
        add_rows(sheet, row, width);
    }
    for (std::size_t t = 0; t < c.texts.size(); ++t)
        add_rows(sheet, scrolled_frames(c.texts[t], t % show::compositor_styles.size()), width);
    show::destroy();

    const std::string error = panel_png::write_frames(out, sheet, {static_cast<int>(width), 5, 5});
    if (!error.empty()) {
        std::fprintf(stderr, "content_sheet: %s\n", error.c_str());
        return glowgrid::write_failed_status;
    }
    // With the picture on standard output, the summary goes to standard error.
    std::fprintf(out_arg == "-" ? stderr : stdout, "content_sheet: %s: the label, %zu people, %zu texts\n",
                 glowgrid::printable_argument(out_arg).c_str(), c.people.size(), c.texts.size());
    return glowgrid::close_standard_output("content_sheet") ? 0 : glowgrid::write_failed_status;
}
