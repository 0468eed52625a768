// content_sheet: one PNG sheet of a content file as the show will draw it, for a person
// to look at before building: the label, every person's name as the presentation
// spells it with its first portrait frames, and each long text as it scrolls.
//
//   content_sheet [--board] OUT.png [CONTENT]
//
// CONTENT defaults to the show's own content file: in the build's run directory the one
// the build compiles, when installed the example show in <prefix>/share/glowgrid. The
// fonts' text art is found the same way (the source tree's, or the installed copy).
// --board draws the LEDs as the 3-D board shows them rather than in the pictures' curve.
//
// Rows from the top: the label as its characters come to rest; then one row per person:
// the embossed letter frames, the six transitions from the first letter to the second
// (two frames each, a third and two thirds of the way), a dark frame, and the first four
// portrait frames; then each text, scrolled in the looks in turn, a frame every 24 ticks, so the frames join up.
// The file is checked first, exactly as the build checks it.
#include "content_file.h"
#include "panel_png.h"

#include "host_io/command_line.h"
#include "host_io/output_file.h"

#include "effects/compositor.h"
#include "effects/digit_rain.h"
#include "effects/effect_probes.h"
#include "effects/name_show.h"
#include "library/lifecycle.h"
#include "programme/text_scenes.h"
#include "runtime/panel.h"
#include "runtime/platform.h"
#include "runtime/script.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using frame = show::panel_frame;

constexpr std::size_t portrait_frames = 4;
constexpr long text_spacing = 24; // ticks between frames: the text moves on by exactly the panel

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

// Where the fonts' text art and the default content file are.
struct show_files {
    std::filesystem::path small_font;
    std::filesystem::path large_font;
    std::filesystem::path content;
};

// The build's run directory uses the source tree's files, as the build does. Anywhere
// else the files are looked for beside the program, then in the data folder the
// program's installation has (<prefix>/share/glowgrid for <prefix>/bin): fonts/ with
// the fonts' art, example-show/show.toml. Empty when neither holds the fonts; the
// places looked in are then in `looked_in`.
std::optional<show_files> find_show_files(std::string& looked_in) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path program = fs::canonical("/proc/self/exe", error).parent_path();
    if (!error && fs::equivalent(program, CONTENT_SHEET_RUN_DIR, error))
        return show_files{CONTENT_SHEET_SOURCE_FONTS "/small_font.txt", CONTENT_SHEET_SOURCE_FONTS "/large_font.txt",
                          CONTENT_SHEET_BUILT_CONTENT};
    for (const fs::path& folder : {program, (program / CONTENT_SHEET_DATA_FROM_PROGRAM).lexically_normal()}) {
        const show_files files{folder / "fonts/small_font.txt", folder / "fonts/large_font.txt",
                               folder / "example-show/show.toml"};
        if (fs::is_regular_file(files.small_font, error) && fs::is_regular_file(files.large_font, error)) return files;
        looked_in += (looked_in.empty() ? "" : " and ") + (folder / "fonts").string();
    }
    return std::nullopt;
}

// Drops the show's error lines: the sheet plays none of the archive's pictures, so what
// the show says about the archive in the working folder is no concern of the sheet's.
void no_error_line(const char*) {}

} // namespace

int main(int argc, char** argv) {
    // A closed pipe on standard output shows as a failed write, which is reported.
    std::signal(SIGPIPE, SIG_IGN);
    std::string out;
    std::string content_path;
    bool board = false;
    CLI::App app{"Draws one PNG sheet of a content file as the show will draw it: the label, every person's "
                 "name with the first portrait frames, and each long text as it scrolls. The file is checked "
                 "first, exactly as the build checks it.",
                 "content_sheet"};
    app.add_option("OUT.png", out, "The picture to write (\"-\": standard output)")->required();
    app.add_option("CONTENT", content_path,
                   "The content file (default: the show's own, the one the build compiles or, installed, the "
                   "example show)");
    app.add_flag("--board", board,
                 "Draw the LEDs as the 3-D board shows them: dim bodies whose levels lie close together and a glow "
                 "from level 49 up, so a portrait that will look murky on the board looks murky here too");
    if (const auto status = glowgrid::parse_command_line(app, argc, argv)) return *status;

    std::string looked_in;
    const std::optional<show_files> files = find_show_files(looked_in);
    if (!files) {
        std::fprintf(stderr, "content_sheet: cannot find the fonts' text art (small_font.txt, large_font.txt) in %s\n",
                     glowgrid::printable_argument(looked_in).c_str());
        return 1;
    }
    if (content_path.empty()) content_path = files->content.string();
    content::show_content c;
    try {
        const content::font_repertoire fonts = content::read_fonts(files->small_font, files->large_font);
        c = content::read_content(content_path, fonts);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    show::set_error_sink(&no_error_line);
    show::initialize();
    show::set_error_sink(nullptr);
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

    const std::string error = panel_png::write_frames(
        out, sheet, {static_cast<int>(width), 5, 5, board ? panel_png::led_look::board : panel_png::led_look::picture});
    if (!error.empty()) {
        std::fprintf(stderr, "content_sheet: %s\n", error.c_str());
        return glowgrid::write_failed_status;
    }
    // With the picture on standard output, the summary goes to standard error.
    std::fprintf(out == "-" ? stderr : stdout, "content_sheet: %s: the label, %zu people, %zu texts\n",
                 glowgrid::printable_argument(out).c_str(), c.people.size(), c.texts.size());
    return glowgrid::close_standard_output("content_sheet") ? 0 : glowgrid::write_failed_status;
}
