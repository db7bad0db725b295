// The application tests' fixture: the application in a fresh documents folder, with the views the
// navigation needs and a reader of stored records.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "support/App_Test.h"

class AppTest : public App_Test {
 protected:
  // The views the form switch needs, made here when the layout does not provide them, so that the
  // navigation tests do not depend on the layout's content.
  static void Ensure_Views(Interface& iface) {
    auto make = [](std::shared_ptr<platform::View>& field, platform::Rect frame) {
      if (!field) field = std::make_shared<platform::View>(frame);
    };
    make(iface.context_view, {0, 0, 320, 480});
    if (!iface.context_view->superview()) iface.addSubview(iface.context_view);
    make(iface.city_view, {0, 0, 320, 480});
    make(iface.map_view, {0, 0, 320, 200});
    make(iface.main_menu_view, {0, 0, 320, 480});
    make(iface.format_view, {0, 0, 320, 480});
  }

  template <class T>
  static T At(const std::vector<uint8_t>& bytes, size_t offset) {
    T value{};
    if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
  }
};
