// Delayed calls bound to their owner: they run while the owner lives and never after it is gone.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/Application.h"
#include "platform/Later.h"
#include "platform/View.h"

using platform::Application;
using platform::VirtualClock;

namespace {

struct Component {
  platform::Lifetime lifetime;
  int calls = 0;
};

TEST(Later, ACallRunsOnlyWhileItsOwnerLives) {
  // Each case: the owner is let go before the due time or not; the call runs only if it lives.
  for (bool let_go : {false, true}) {
    Application app(std::make_unique<VirtualClock>(0), 480, 1);
    int ran = 0;
    auto view = std::make_shared<platform::View>();
    platform::later(0.5, view->weak_from_this(), [&ran] { ++ran; });
    std::optional<Component> component(std::in_place);
    platform::later(0.5, component->lifetime, [&ran] { ++ran; });
    if (let_go) {
      view.reset();
      component.reset();
    }
    app.loop().runFor(0.4);
    EXPECT_EQ(ran, 0) << "nothing is due yet";
    app.loop().runFor(0.2);
    EXPECT_EQ(ran, let_go ? 0 : 2) << (let_go ? "owners gone" : "owners alive");
    EXPECT_EQ(app.loop().pendingCalls(), 0u);
  }
}

TEST(Later, NothingIsQueuedWithoutAnApplicationOrForAnOwnerAlreadyGone) {
  int ran = 0;
  Component component;
  platform::later(0, component.lifetime, [&ran] { ++ran; });
  Application app(std::make_unique<VirtualClock>(0), 480, 1);
  // A view no shared_ptr holds has no weak handle: a call bound to it is never queued.
  platform::View plain;
  platform::later(0, plain.weak_from_this(), [&ran] { ++ran; });
  EXPECT_EQ(app.loop().pendingCalls(), 0u);
  app.loop().runFor(1);
  EXPECT_EQ(ran, 0);
}

TEST(Later, TheOwnerIsKeptWhileItsCallRunsAndACopyIsANewOwner) {
  Application app(std::make_unique<VirtualClock>(0), 480, 1);
  auto view = std::make_shared<platform::View>();
  std::weak_ptr<platform::View> watch = view;
  bool alive_inside = false;
  platform::later(0.1, view->weak_from_this(), [&] {
    view.reset();  // the last outside holder lets go during the call
    alive_inside = !watch.expired();
  });
  auto original = std::make_unique<Component>();
  Component copy = *original;
  platform::later(0.1, copy.lifetime, [&copy] { ++copy.calls; });
  original.reset();  // the copy's calls do not depend on the original
  app.loop().runFor(1);
  EXPECT_TRUE(alive_inside);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(copy.calls, 1);
}

}  // namespace
