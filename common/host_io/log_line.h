// Lines for standard error that never hold the caller up. The player's thread says when
// an output fails or recovers and what a reload took while the show plays, and standard
// error may be a pipe that nobody reads, or a journal that is slow for a moment: the
// lines are written in order by a thread of their own. What does not fit among the lines
// waiting (64 KiB) is dropped and counted, and the count is said in one line as soon as
// lines can be written again.
#pragma once

#include <chrono>
#include <string>

namespace glowgrid {

// Queues one line (without its newline) for standard error. Any thread; never waits
// for the write.
void log_line(std::string line);

// Waits until every line queued so far has been written (or dropped), at most
// `patience`. True when they have; false when standard error is not taking them.
bool log_flush(std::chrono::milliseconds patience = std::chrono::seconds(1));

} // namespace glowgrid
