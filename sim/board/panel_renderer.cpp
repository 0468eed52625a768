// The board is drawn in two passes. The LED pass draws the one body, as its trimmed
// list of 180 triangles, 576 times in a single instanced draw: each instance takes its
// place on the board and its flat colour from two per-instance buffers, the colours
// rewritten every frame. The flare pass draws 576 points as screen-aligned squares whose
// side is viewport height × 4.5 / distance, textured with the glow, tinted by a
// per-point colour and added to the frame; only the points with a colour are drawn, as
// the others would add nothing. There is no depth buffer: LEDs go first, glow is added
// on top.
#include "board/panel_renderer.h"
#include "board/renderer_variants.h"

#include "board/camera.h"
#include "board/jpeg_file.h"
#include "host/led_mesh.h"

#include <array>

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

namespace glowgrid {
namespace {

constexpr const char* led_vertex_source = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 place;
layout(location = 2) in vec3 colour;
uniform mat4 view_projection;
flat out vec3 led_colour;
void main() {
    gl_Position = view_projection * vec4(position + vec3(place, 0.0), 1.0);
    led_colour = colour;
}
)";

constexpr const char* led_fragment_source = R"(#version 330 core
flat in vec3 led_colour;
out vec4 frag_colour;
void main() { frag_colour = vec4(led_colour, 1.0); }
)";

constexpr const char* flare_vertex_source = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
uniform mat4 view;
uniform mat4 projection;
uniform float sprite_scale;
out vec4 tint;
void main() {
    vec4 eye = view * vec4(position, 1.0);
    gl_Position = projection * eye;
    gl_PointSize = max(sprite_scale * 4.5 / length(eye.xyz), 0.0);
    tint = colour;
}
)";

constexpr const char* flare_fragment_source = R"(#version 330 core
uniform sampler2D glow;
in vec4 tint;
out vec4 frag_colour;
void main() { frag_colour = texture(glow, gl_PointCoord) * tint; }
)";

// GL objects, all made by setup_scene and deleted by release_scene (0 = none).
constinit GLuint led_program = 0;
constinit GLuint flare_program = 0;
constinit GLint led_view_projection = -1;   // uniform locations in led_program
constinit GLint flare_view = -1;            // ... and in flare_program
constinit GLint flare_projection = -1;
constinit GLint flare_sprite_scale = -1;
constinit GLuint led_vertices = 0;          // the body mesh, 144 vertices, uploaded once
constinit GLuint led_indices = 0;           // its 792 indices, then the 540 of the trimmed list
constinit GLuint led_places = 0;            // (x, y) of each of the 576 LEDs, uploaded once
constinit GLuint led_colours = 0;           // colour of each LED, rewritten every frame
constinit GLuint led_array = 0;             // vertex array of the LED pass
constinit GLuint flare_positions = 0;       // the 576 sprite points, uploaded once
constinit GLuint flare_colours = 0;         // their ARGB colours, rewritten every flare pass
constinit GLuint flare_lit = 0;             // indices of the points with a colour, rewritten every flare pass
constinit GLuint flare_array = 0;           // vertex array of the flare pass
constinit GLuint flare_texture = 0;         // the glow picture

// CPU copies of the per-frame colours, refilled from the panel by draw_frame.
constinit std::array<led_colour, led_count> led_colour_table{};
constinit std::array<std::uint32_t, led_count> flare_colour_table{};
// The sprite points with a colour, in board order, listed by draw_frame: the first
// flare_lit_count entries of flare_lit_table.
constinit std::array<std::uint16_t, led_count> flare_lit_table{};
constinit int flare_lit_count = 0;

// Depth from 0..1 (the camera's convention) to −1..1 (OpenGL's clip space): z' = 2z − w.
// Only clipping depends on it, there being no depth buffer.
glm::mat4 gl_depth_range() {
    glm::mat4 m(1.0f);
    m[2][2] = 2.0f;
    m[3][2] = -1.0f;
    return m;
}

GLuint compile(GLenum kind, const char* source, std::string& why) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_FALSE) {
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        why = std::string("a shader does not compile: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint link(const char* vertex_source, const char* fragment_source, std::string& why) {
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertex_source, why);
    if (vertex == 0) return 0;
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragment_source, why);
    if (fragment == 0) {
        glDeleteShader(vertex);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_FALSE) {
        char log[512] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        why = std::string("a shader program does not link: ") + log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

template <typename T, std::size_t n>
GLuint make_buffer(GLenum target, const std::array<T, n>& data, GLenum usage) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(target, buffer);
    glBufferData(target, static_cast<GLsizeiptr>(sizeof(T) * n), data.data(), usage);
    return buffer;
}

void build_led_pass() {
    const auto vertices = build_led_vertices();
    const auto indices = build_led_indices();
    std::array<board_place, led_count> places{};
    for (int r = 0; r < board_side; ++r)
        for (int k = 0; k < board_side; ++k) places[static_cast<std::size_t>(board_side * r + k)] = place_of(r, k);

    glGenVertexArrays(1, &led_array);
    glBindVertexArray(led_array);
    led_vertices = make_buffer(GL_ARRAY_BUFFER, vertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(mesh_vertex), nullptr);
    led_places = make_buffer(GL_ARRAY_BUFFER, places, GL_STATIC_DRAW);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(board_place), nullptr);
    glVertexAttribDivisor(1, 1);
    led_colours = make_buffer(GL_ARRAY_BUFFER, led_colour_table, GL_STREAM_DRAW);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, sizeof(led_colour), nullptr);
    glVertexAttribDivisor(2, 1);
    const auto trimmed = build_led_draw_indices();
    glGenBuffers(1, &led_indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, led_indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof indices + sizeof trimmed), nullptr,
                 GL_STATIC_DRAW);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, sizeof indices, indices.data());
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, sizeof trimmed, trimmed.data());
    glBindVertexArray(0);
}

void build_flare_pass() {
    std::array<float, led_count * 3> positions{};
    for (int r = 0; r < board_side; ++r) {
        for (int k = 0; k < board_side; ++k) {
            const auto n = static_cast<std::size_t>(board_side * r + k) * 3;
            const board_place place = place_of(r, k);
            positions[n] = place.x;
            positions[n + 1] = place.y;
            positions[n + 2] = flare_height;
        }
    }
    glGenVertexArrays(1, &flare_array);
    glBindVertexArray(flare_array);
    flare_positions = make_buffer(GL_ARRAY_BUFFER, positions, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    flare_colours = make_buffer(GL_ARRAY_BUFFER, flare_colour_table, GL_STREAM_DRAW);
    glEnableVertexAttribArray(1);
    // An ARGB word lies in memory as blue, green, red, alpha: GL_BGRA reads it so.
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(std::uint32_t), nullptr);
    flare_lit = make_buffer(GL_ELEMENT_ARRAY_BUFFER, flare_lit_table, GL_STREAM_DRAW);
    glBindVertexArray(0);
}

bool load_flare_texture(const char* flare_file, std::string& why) {
    rgb_image glow;
    if (!read_jpeg(flare_file, glow, why)) return false;
    glGenTextures(1, &flare_texture);
    glBindTexture(GL_TEXTURE_2D, flare_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, glow.width, glow.height, 0, GL_RGB, GL_UNSIGNED_BYTE, glow.pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void draw_leds(const glm::mat4& view_projection, led_pass pass, led_triangles triangles) {
    const bool full = triangles == led_triangles::full_mesh;
    const GLsizei count = full ? mesh_index_count : draw_index_count;
    // Byte offset of the chosen list in the index buffer.
    const auto* first = reinterpret_cast<const void*>(full ? 0 : mesh_index_count * sizeof(std::uint16_t));
    glUseProgram(led_program);
    glUniformMatrix4fv(led_view_projection, 1, GL_FALSE, glm::value_ptr(view_projection));
    // Seen from outside, the body's triangles run clockwise on the screen; the inside
    // (counter-clockwise) is culled.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glBindVertexArray(led_array);
    glBindBuffer(GL_ARRAY_BUFFER, led_colours);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof led_colour_table, led_colour_table.data());
    if (pass == led_pass::instanced) {
        glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, first, led_count);
    } else {
        // The place and colour become constant attributes, set before each LED's draw.
        glDisableVertexAttribArray(1);
        glDisableVertexAttribArray(2);
        for (int r = 0; r < board_side; ++r) {
            for (int k = 0; k < board_side; ++k) {
                const auto n = static_cast<std::size_t>(board_side * r + k);
                const board_place place = place_of(r, k);
                const led_colour& c = led_colour_table[n];
                glVertexAttrib2f(1, place.x, place.y);
                glVertexAttrib3f(2, c.red, c.green, c.blue);
                glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, first);
            }
        }
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
    }
    glDisable(GL_CULL_FACE);
}

void draw_flares(const glm::mat4& view, const glm::mat4& projection, int height) {
    // The side is height × 4.5 / distance in a picture at least as wide as tall; a taller
    // one shows the board smaller upwards (its field widened), and its sprites with it.
    const float sprite_scale = static_cast<float>(height) * projection[1][1] / projection_matrix(1.0f)[1][1];
    // A sprite tinted 0 adds exactly 0, so leaving it out changes no pixel; the lit ones
    // keep their order, as the saturating sums depend on it. With none lit there is
    // nothing to upload either.
    if (flare_lit_count == 0) return;
    glUseProgram(flare_program);
    glUniformMatrix4fv(flare_view, 1, GL_FALSE, glm::value_ptr(view));
    glUniformMatrix4fv(flare_projection, 1, GL_FALSE, glm::value_ptr(projection));
    glUniform1f(flare_sprite_scale, sprite_scale);
    glBindVertexArray(flare_array);
    glBindBuffer(GL_ARRAY_BUFFER, flare_colours);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof flare_colour_table, flare_colour_table.data());
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(std::uint16_t)) * flare_lit_count,
                    flare_lit_table.data());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, flare_texture);
    glEnable(GL_PROGRAM_POINT_SIZE);
    // Additive: each sprite's glow adds to what is there, saturating at white.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDrawElements(GL_POINTS, flare_lit_count, GL_UNSIGNED_SHORT, nullptr);
    glDisable(GL_BLEND);
    glDisable(GL_PROGRAM_POINT_SIZE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace

bool setup_scene(const char* flare_file, std::string& why) {
    led_program = link(led_vertex_source, led_fragment_source, why);
    if (led_program == 0) return false;
    flare_program = link(flare_vertex_source, flare_fragment_source, why);
    if (flare_program == 0) return false;
    led_view_projection = glGetUniformLocation(led_program, "view_projection");
    flare_view = glGetUniformLocation(flare_program, "view");
    flare_projection = glGetUniformLocation(flare_program, "projection");
    flare_sprite_scale = glGetUniformLocation(flare_program, "sprite_scale");
    glUseProgram(flare_program);
    glUniform1i(glGetUniformLocation(flare_program, "glow"), 0);
    glUseProgram(0);

    build_led_pass();
    build_flare_pass();
    if (!load_flare_texture(flare_file, why)) return false;
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        why = "setting up the scene failed with OpenGL error " + std::to_string(error);
        return false;
    }
    return true;
}

void draw_frame(const board_view& view, std::uint32_t ms, int width, int height) {
    draw_frame_variant(view, eye_position(ms), width, height, led_pass::instanced, led_triangles::trimmed);
}

void draw_frame_from(const board_view& view, const glm::vec3& eye, int width, int height) {
    draw_frame_variant(view, eye, width, height, led_pass::instanced, led_triangles::trimmed);
}

void draw_frame_variant(const board_view& view, const glm::vec3& eye, int width, int height, led_pass pass,
                        led_triangles triangles) {
    flare_lit_count = 0;
    for (int r = 0; r < board_side; ++r) {
        for (int k = 0; k < board_side; ++k) {
            const std::uint8_t v = view.panel[static_cast<std::size_t>(panel_byte_at(r, k))];
            const auto n = static_cast<std::size_t>(board_side * r + k);
            led_colour_table[n] = view.display_curve ? led_colour_on_screen(v, view.red_factor, view.blue_factor)
                                                     : led_colour_of(v, view.red_factor, view.blue_factor);
            flare_colour_table[n] = flare_colour_of(v, view.red_factor, view.blue_factor);
            if (flare_colour_table[n] != 0)
                flare_lit_table[static_cast<std::size_t>(flare_lit_count++)] = static_cast<std::uint16_t>(n);
        }
    }
    const glm::mat4 projection = gl_depth_range() * projection_matrix(static_cast<float>(width) / static_cast<float>(height));
    const glm::mat4 camera = view_matrix_from(eye);

    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_leds(projection * camera, pass, triangles);
    if (view.flares_enabled) draw_flares(camera, projection, height);
    glBindVertexArray(0);
    glUseProgram(0);
}

void release_scene() {
    // The glow and the sprite points first, then the LED mesh, as they were made in reverse.
    auto drop_buffer = [](GLuint& buffer) {
        if (buffer != 0) glDeleteBuffers(1, &buffer);
        buffer = 0;
    };
    if (flare_texture != 0) glDeleteTextures(1, &flare_texture);
    flare_texture = 0;
    drop_buffer(flare_lit);
    drop_buffer(flare_colours);
    drop_buffer(flare_positions);
    drop_buffer(led_indices);
    drop_buffer(led_colours);
    drop_buffer(led_places);
    drop_buffer(led_vertices);
    if (flare_array != 0) glDeleteVertexArrays(1, &flare_array);
    if (led_array != 0) glDeleteVertexArrays(1, &led_array);
    flare_array = led_array = 0;
    if (flare_program != 0) glDeleteProgram(flare_program);
    if (led_program != 0) glDeleteProgram(led_program);
    flare_program = led_program = 0;
}

} // namespace glowgrid
