/*
 * showcore.h: the show library's whole interface to its host, for C and C++.
 *
 * libshowcore.so holds the light show for a board of 24 x 24 LEDs. A host loads it
 * (links it, or opens it by file name and looks the five names up), steps it once per
 * 42 ms tick, renders it once per frame it shows, and reads the panel: 576 bytes, one
 * per LED, row by row from the top left (byte 24 * row + column), levels 0 (dark) to 63
 * (full). docs/hosting.md (installed as /usr/share/doc/glowgrid/hosting.md by the
 * Debian package, <prefix>/share/doc/glowgrid/hosting.md by cmake --install) shows a
 * host in C and one in Python.
 *
 * Call order:
 *   1. main_initialize, once. It reads data/images.pak relative to the working directory
 *      (a missing or damaged archive is one line each on standard error; the show then
 *      plays without the portraits it cannot trust), and one line names every person
 *      whose portrait it lacks. A show of one's own: when the environment variable
 *      SHOWCORE_ARCHIVE names a file that is not empty, that archive is read instead,
 *      and the words of its content record (label, texts, roster) replace the built-in
 *      ones; when it cannot be read or its words break a rule, one line says so and the
 *      built-in show plays from data/images.pak. The show itself starts at the first
 *      main_step, so a main_render before it leaves the panel dark.
 *   2. main_step and main_render, any number of times in any interleaving: main_step
 *      once per elapsed tick of 42 ms, main_render once per frame shown, then read the
 *      panel. Steps taken between two renders are never drawn.
 *   3. main_destroy, once, last. It releases everything the show allocated; afterwards
 *      only matrixaddr may be called. The library may then be unloaded, and a copy
 *      loaded afresh starts the show from its beginning.
 * A call out of this order does nothing: a second main_initialize, a step or render
 * before main_initialize or after main_destroy, a second main_destroy.
 *
 * Threads: main_initialize, main_step, main_render and main_destroy are called from one
 * thread, one call at a time, never concurrently (the show's script runs as a coroutine
 * inside main_step, on the caller's thread). matrixaddr may be called from any thread
 * at any time. The panel changes only during main_step and main_render; whoever reads
 * it from another thread must order that read after the render and before the next
 * step or render (a copy taken right after main_render on the calling thread is simplest).
 *
 * No entry point reports an error or throws; each returns normally.
 */
#ifndef SHOWCORE_H
#define SHOWCORE_H

#include <stdint.h>

#define SHOWCORE_BOARD_SIDE 24  /* LEDs per row and per column */
#define SHOWCORE_PANEL_BYTES 576 /* bytes at matrixaddr(), one per LED */
#define SHOWCORE_TOP_LEVEL 63   /* the brightest level; 0 is dark */
#define SHOWCORE_TICK_MS 42     /* milliseconds of show time per main_step */

#ifdef __cplusplus
extern "C" {
#endif

/* Prepares the show: fonts, the image archive, the script's stack. */
void main_initialize(void);

/* Advances the show by one tick of 42 ms. */
void main_step(void);

/* Draws the current frame into the panel. */
void main_render(void);

/* Releases everything the show holds. */
void main_destroy(void);

/* The panel: SHOWCORE_PANEL_BYTES bytes, levels 0..SHOWCORE_TOP_LEVEL, to be read, not
 * written. The same address at every call, before main_initialize and after
 * main_destroy too, valid until the library is unloaded. All zero when the library
 * is loaded. */
const uint8_t *matrixaddr(void);

#ifdef __cplusplus
}
#endif

#endif /* SHOWCORE_H */
