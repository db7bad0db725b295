// The detailed forecast box.
#include "details/DetailedBox.h"

// Will create detailed_view_48, detailed_view_15 and the big view's container and set the pages.
void DetailedBox::Init_Box() {}

// Will set the content offset of the block (16 rows of the page) with or without animation.
void DetailedBox::Move_To_Block(platform::ScrollView*, int, bool) {}

// Will classify the last drag and move to the nearest block of the page.
void DetailedBox::ScrollToNearest(platform::ScrollView*) {}
