// The application started on a fresh documents folder, with the settings screens tapped through
// the window as a person would.
#pragma once

#include <string>
#include <vector>

#include "platform/Button.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Log.h"
#include "support/App_Test.h"

class ScreensTest : public App_Test {
 protected:
  // Starts the application and shows `form` without a transition, with the first-start question
  // taken away so that touches reach the form.
  Interface& Open(int form, int screen_height = 480) {
    Interface& iface = Start(screen_height);
    while (platform::AlertView* alert = app().topAlert()) app().removeAlert(alert);
    iface.Goto_Form(form, 0);
    platform::EventLog::shared().take();
    pending_.clear();
    return iface;
  }

  void Tap(double x, double y) {
    app().touchDown({x, y});
    app().touchUp({x, y});
  }

  // The events of one kind ("sound", "push") recorded since Open, each answered once.
  std::vector<std::string> Events(const std::string& kind) {
    for (auto& event : platform::EventLog::shared().take()) pending_.push_back(std::move(event));
    std::vector<std::string> details;
    std::vector<platform::Event> others;
    for (auto& event : pending_) {
      if (event.kind == kind)
        details.push_back(event.detail);
      else
        others.push_back(std::move(event));
    }
    pending_ = std::move(others);
    return details;
  }

  static std::string Picture(platform::View* screen, int tag) {
    platform::View* view = screen ? screen->viewWithTag(tag) : nullptr;
    if (auto* image = dynamic_cast<platform::ImageView*>(view)) return image->imageName();
    if (auto* button = dynamic_cast<platform::Button*>(view)) return button->backgroundImageName();
    return "<none>";
  }

  // Whether the caption is marked as chosen (full alpha) rather than dimmed.
  static bool Chosen(platform::View* screen, int tag) {
    platform::View* view = screen ? screen->viewWithTag(tag) : nullptr;
    return view && view->alpha() == 1.0;
  }

 private:
  std::vector<platform::Event> pending_;
};
