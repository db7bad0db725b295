// The landscape forecast graphs.
#include "graphs/GraphicsBox.h"

// Will become the delegate of the graph scroll view and lay out its two pages.
void GraphicsBox::Init_Box() {}

// Will draw the 48-hour and the 15-day graph (Draw_48, Draw_15).
void GraphicsBox::Draw_Forecast() {}
