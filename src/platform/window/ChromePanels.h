// The window's own panels beside and over the phone screen: the hint of a step the desktop does
// its own way, and the list of keys (F1), drawn as pictures at the window's density.
#pragma once

typedef struct _cairo_surface cairo_surface_t;

#include <functional>
#include <string>

namespace platform {

// A picture (ARGB32, owned by the caller) of `text` set in white on a dark rounded panel, at
// most `max_width` pixels wide, `density` pixels per point; its size in `w` and `h`.
cairo_surface_t* hintPanel(const std::string& text, int max_width, double font_size, double density,
                           int& w, int& h);

// The list of keys as a table, keys in bold beside what they do, on a dark rounded panel that
// fits `max_width` × `max_height` pixels: at `text_scale` times the screen's text size when it
// fits, smaller when it must be. Every text goes through `translate` (the interface's language)
// when one is given.
using Translator = std::function<std::string(const std::string&)>;
cairo_surface_t* keysPanel(int max_width, int max_height, double text_scale, double density, int& w,
                           int& h, const Translator& translate = {});

}  // namespace platform
