// What the home form's files share: the city the carousel shows and the labels they fill in.
#pragma once

#include <string>

class Interface;

namespace platform {
class View;
}

namespace home_internal {

// The carousel's city, or Cities::No_Index without a carousel.
int currentIndex(Interface& iface);

// Sets the text of the label tagged `tag` within `container`, if there is one.
void setText(platform::View* container, int tag, const std::string& text);

// The text of a value the weather does not give.
std::string notAvailable();

}  // namespace home_internal
