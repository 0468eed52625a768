# Run at build time (cmake -P): measures the opening of the show the build makes with
# opening_length (PROGRAM, through EMULATOR when cross-compiling) on the archive in
# RUN_DIR, and writes OUT, a header with the figure. OUT is rewritten only when the
# figure changes, so what includes it is rebuilt only then.
unset(ENV{SHOWCORE_ARCHIVE})
execute_process(COMMAND ${EMULATOR} ${PROGRAM}
    WORKING_DIRECTORY ${RUN_DIR}
    OUTPUT_VARIABLE said OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT said MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "cannot measure the built-in show's opening: opening_length said '${said}' (status ${status})")
endif()
set(text "// Made by the build from the show it builds and its archive: do not edit.
#pragma once

#include <cstdint>

namespace glowgrid {

// Ticks of the built-in show's opening with the archive the build writes.
inline constexpr std::int64_t shipped_opening_ticks = ${said};

} // namespace glowgrid
")
if(EXISTS ${OUT})
    file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
    file(WRITE ${OUT} "${text}")
endif()
