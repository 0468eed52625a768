#include "host/show_session.h"

#include "show_binding/show_binding.h"

#include <cstring>

namespace glowgrid {
namespace {

// The bound library (set by open_show, cleared by close_show) and the panel's address.
constinit show_library show{};
constinit const std::uint8_t* panel_address = nullptr;
// The host's copy of the panel, refreshed by copy_panel after every main_render.
constinit show::panel_frame host_copy{};

} // namespace

bool open_show(std::string& why) {
    if (!load_show(beside_program(show_library_file).c_str(), show, why)) return false;
    panel_address = show.panel;
    show.main_initialize();
    show.main_render();
    copy_panel();
    return true;
}

show_calls show_entry_points() { return {show.main_step, show.main_render}; }

void copy_panel() { std::memcpy(host_copy.data(), panel_address, host_copy.size()); }

const show::panel_frame& panel_copy() { return host_copy; }

void close_show() {
    if (show.handle == nullptr) return;
    show.main_destroy();
    unload_show(show);
    panel_address = nullptr;
}

} // namespace glowgrid
