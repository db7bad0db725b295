// The activity box of the badge registration.
#include "push/Activity_Overlay.h"

#include "platform/ActivityIndicator.h"
#include "platform/Application.h"
#include "platform/Label.h"
#include "platform/Later.h"
#include "platform/View.h"

// Puts a dark box with a turning wheel and a line of text over the application's window and takes
// it away again. Show() builds the box on first use and brings it to the front, Show_Done()
// changes the text and removes the box after a delay, and Hide() removes it at once. They share a
// counter, by which a delayed removal notices that a later call has overtaken it.
Activity_Overlay::Activity_Overlay() = default;

Activity_Overlay::~Activity_Overlay() {
  Hide();
}

void Activity_Overlay::Build() {
  if (box_) return;
  box_ = std::make_shared<platform::View>(platform::Rect{70, 170, 180, 120});
  box_->setName("activity_overlay");
  box_->setBackgroundColor(platform::Color::rgba(0, 0, 0, 0.75));
  // Touches go through to the screen: the box only reports progress.
  box_->setUserInteractionEnabled(false);
  auto wheel = std::make_shared<platform::ActivityIndicator>(platform::Rect{72, 22, 36, 36});
  wheel->setTag(Tag_Wheel);
  wheel->setLarge(true);
  // A plain pointer for later calls; it relies on box_ keeping the wheel as its subview, as label_
  // does for the text.
  wheel_ = wheel.get();
  box_->addSubview(wheel);
  auto label = std::make_shared<platform::Label>(platform::Rect{8, 70, 164, 30});
  label->setTag(Tag_Text);
  label->setFont("Helvetica-Bold", 16);
  label->setTextColor(platform::Color::white());
  label->setTextAlignment(1);
  label->setAdjustsFontSizeToFitWidth(true);
  label->setMinimumFontSize(10);
  label_ = label.get();
  box_->addSubview(label);
}

void Activity_Overlay::Show(const std::string& text) {
  platform::Application* app = platform::Application::currentOrNull();
  if (!app || !app->window()) return;
  Build();
  ++generation_;
  label_->setText(text);
  wheel_->setHidden(false);
  wheel_->startAnimating();
  // The box may be off screen or in another window than the current one; if it is already in
  // place, it only needs raising.
  if (box_->superview() != app->window()) {
    box_->removeFromSuperview();
    app->window()->addSubview(box_);
  } else {
    app->window()->bringSubviewToFront(box_.get());
  }
  app->registerNamedView("activity_overlay", box_);
}

void Activity_Overlay::Show_Done(const std::string& text) {
  platform::Application* app = platform::Application::currentOrNull();
  // Only a box that is on screen can report the end, so a call after Hide() does not bring it
  // back.
  if (!app || !box_ || !box_->superview()) return;
  label_->setText(text);
  wheel_->stopAnimating();
  unsigned shown = ++generation_;
  platform::later(Done_Time, lifetime_, [this, shown] {
    // If this call made the counter 2 and a new Show() made it 3, the removal still holds 2 and
    // leaves the new message up.
    if (generation_ == shown && box_) box_->removeFromSuperview();
  });
}

void Activity_Overlay::Hide() {
  // Raised even when there is no box, so that a removal still waiting no longer matches.
  ++generation_;
  if (!box_) return;
  if (wheel_) wheel_->stopAnimating();
  box_->removeFromSuperview();
}

bool Activity_Overlay::Is_Shown() const {
  return box_ && box_->superview();
}

std::string Activity_Overlay::Text() const {
  // Hide() leaves the label alone, so the last text can still be read afterwards; before the first
  // Show() it is empty.
  return label_ ? label_->text() : std::string();
}
