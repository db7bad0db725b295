// The process-wide references, stored once at launch: the interface, the window, the two detailed
// boxes and the graphics box.
#pragma once

namespace platform {
class View;
}
class Interface;
class DetailedBox;
class GraphicsBox;

Interface* the_interface();
platform::View* the_window();
DetailedBox* the_detailed_box();
DetailedBox* the_detailed_big_box();
GraphicsBox* the_graphics_box();

// Stores the references (the launch sequence's first step). A new launch in the same process (a
// test) replaces them.
void Set_Globals(Interface* interface, platform::View* window, DetailedBox* detailed_box,
                 DetailedBox* detailed_big_box, GraphicsBox* graphics_box);
