// The process-wide references.
#include "app/Globals.h"

namespace {
// Plain pointers that own nothing: the objects must outlive their use through the getters. All are
// null until Set_Globals first runs, so a caller has to check what it gets.
Interface* g_interface = nullptr;
platform::View* g_window = nullptr;
DetailedBox* g_detailed_box = nullptr;
DetailedBox* g_detailed_big_box = nullptr;
GraphicsBox* g_graphics_box = nullptr;
}  // namespace

Interface* the_interface() {
  return g_interface;
}
platform::View* the_window() {
  return g_window;
}
DetailedBox* the_detailed_box() {
  return g_detailed_box;
}
DetailedBox* the_detailed_big_box() {
  return g_detailed_big_box;
}
GraphicsBox* the_graphics_box() {
  return g_graphics_box;
}

// Overwrites all five together, so a null argument clears that reference.
void Set_Globals(Interface* interface, platform::View* window, DetailedBox* detailed_box,
                 DetailedBox* detailed_big_box, GraphicsBox* graphics_box) {
  g_interface = interface;
  g_window = window;
  g_detailed_box = detailed_box;
  g_detailed_big_box = detailed_big_box;
  g_graphics_box = graphics_box;
}
