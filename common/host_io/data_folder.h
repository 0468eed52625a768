// Where glowgrid's data lives, so it can be started from any working directory: the
// show reads data/images.pak and the board reads flare2.jpg from the working directory.
// The content tools find the fonts' text art and the example show there when installed.
#pragma once

#include <string>

namespace glowgrid {

// True when `folder` holds data/images.pak.
bool holds_show_data(const std::string& folder);

// The folder holding data/images.pak and flare2.jpg: the program's own folder when it
// does (a build's run directory), otherwise the installed data folder, found from the
// program's folder by the relative path the install layout fixes; empty when neither
// holds the archive.
std::string data_folder();

// The documented example config for --help to name: docs/glowgrid.toml of the source
// tree when the program runs from a build's run directory, otherwise the installed copy
// in the documents folder, found from the program's folder as the data folder is.
std::string example_config_file();

// The example content file for --help to name in the same way: content/show.toml of the
// source tree from a build's run directory, otherwise the installed example show.
std::string example_show_file();

// `path` made absolute against the current working directory, so it keeps naming the
// same file after enter_data_folder; "-" (standard output) and "" stay as they are.
std::string absolute_path(const std::string& path);

// Makes data_folder() the working directory; without one the working directory stays
// (the show then says that its archive is missing, and plays without the portraits).
// False with a one-line reason when the folder cannot be entered.
bool enter_data_folder(std::string& why);

} // namespace glowgrid
