// One flag of the city carousel: the country's picture and the city name under or beside it.
#pragma once

#include <memory>
#include <string>

#include "platform/ImageView.h"
#include "platform/Label.h"

class Flag {
 public:
  Flag() = default;
  // A released flag takes its picture and its label off the screen.
  ~Flag();
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

  // Stores the position; for a picture index of the flag table makes the picture at its natural
  // size and the name label. Outside the table the flag has neither.
  Flag& Add(int picture_index, const std::string& city, int position);

  int position_x = 0;
  std::shared_ptr<platform::ImageView> image_view;
  std::shared_ptr<platform::Label> label;
};
