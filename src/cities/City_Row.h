// The row both city tables show (the city list and the search results): a string picture behind,
// the city's text in white with a shadow, and its flag, each where its table puts it.
#pragma once

#include <memory>

#include "platform/Geometry.h"
#include "platform/TableView.h"

struct City_Row {
  // Frames in points on a scale-1 screen; the builder scales them.
  platform::Rect background;
  platform::Rect text;
  platform::Rect flag;
  int background_tag = 0;
  int text_tag = 0;
  int flag_tag = 0;
  // A long text gets smaller down to this size before it is cut.
  double text_minimum_size = 12;

  // A new cell of the table with the row's views, in drawing order: background, text, flag.
  std::shared_ptr<platform::TableViewCell> Make_Cell(const char* cell_id, double scale) const;
};
