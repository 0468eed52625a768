// Whether every person of an archive's show has a portrait in it: the people of the
// archive's content record, or, without one, those of the show imagepak was built with.
#pragma once

#include "pak_reader.h"

#include <string>
#include <vector>

namespace imagepak {

// One line each ("<file>: ..."): a content record the show would refuse, and every
// person whose portrait the show would not find or could not play.
std::vector<std::string> roster_problems(const pak_contents& pak, const std::string& file_name);

} // namespace imagepak
