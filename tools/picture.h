// A plain RGB picture for the preview tools, written out as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct rgb {
    std::uint8_t r, g, b;
};

static_assert(sizeof(rgb) == 3, "rows are written as packed RGB triples");

struct picture {
    int width;
    int height;
    std::vector<rgb> pixels; // row-major

    picture(int w, int h, rgb background) : width(w), height(h), pixels(std::size_t(w) * h, background) {}

    // Fills a rectangle; parts outside the picture are dropped.
    void fill(int x, int y, int w, int h, rgb colour);

    // Writes the picture; returns false (and says why on stderr) if it cannot.
    bool save(const std::string& path) const;
};

// The colour of an LED at level 0..63, as a red board shows it.
rgb led_colour(std::uint8_t level);
