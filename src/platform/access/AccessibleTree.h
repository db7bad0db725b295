// The accessibility tree: what assistive technologies are told of the window's views (roles,
// names, states, places, actions), made anew as a snapshot whenever the screen changes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Geometry.h"

namespace platform {

class Application;
class View;

// The numbers AT-SPI gives roles and states (its Role and StateType enumerations).
namespace atspi {
constexpr uint32_t Role_Alert = 2, Role_Frame = 23, Role_Image = 27, Role_Label = 29,
                   Role_Panel = 39, Role_Push_Button = 43, Role_Scroll_Pane = 49, Role_Table = 55,
                   Role_Toggle_Button = 62, Role_Application = 75, Role_Entry = 79,
                   Role_Table_Row = 90;
constexpr uint32_t State_Active = 1, State_Checked = 4, State_Editable = 7, State_Enabled = 8,
                   State_Focusable = 11, State_Focused = 12, State_Modal = 16,
                   State_Selectable = 22, State_Selected = 23, State_Sensitive = 24,
                   State_Showing = 25, State_Single_Line = 26, State_Visible = 30,
                   State_Checkable = 41;
constexpr uint64_t bit(uint32_t state) {
  return uint64_t{1} << state;
}
}  // namespace atspi

struct AccessibleNode {
  uint64_t id = 0;
  uint64_t parent = 0;  // 0: the application root has none in the window
  std::vector<uint64_t> children;
  uint32_t role = 0;
  std::string name;
  std::string description;
  uint64_t states = 0;  // atspi::bit of each state
  // Where the node is in window coordinates (the desktop's), and in the phone screen's points.
  Rect extents;
  Rect screen;
  std::vector<std::string> actions;  // "click", "toggle", "activate"
  bool hasState(uint32_t s) const { return (states & atspi::bit(s)) != 0; }
  bool focusable() const { return hasState(atspi::State_Focusable); }
};

struct AccessibleSnapshot {
  // In reading order: the application first, the window's frame second, then depth first.
  std::vector<AccessibleNode> nodes;
  std::map<uint64_t, size_t> index;
  // The window's top-left corner on the desktop, for screen coordinates.
  int window_x = 0, window_y = 0;
  const AccessibleNode* find(uint64_t id) const {
    auto it = index.find(id);
    return it == index.end() ? nullptr : &nodes[it->second];
  }
  // The focusable nodes a keyboard reaches now, in reading order: those of the alert on top
  // when there is one, else every other.
  std::vector<uint64_t> focusOrder() const;
  // The node of the alert on top, 0 for none.
  uint64_t topAlert() const;
};

class AccessibleTree {
 public:
  static constexpr uint64_t Root_Id = 1, Frame_Id = 2;
  using Translator = std::function<std::string(const std::string&)>;
  // Screen points of the phone screen to the window's coordinates.
  using Mapper = std::function<Rect(const Rect&)>;

  explicit AccessibleTree(Application& app) : app_(app) {}
  void setTranslator(Translator t) { translate_ = std::move(t); }
  void setMapper(Mapper m) { map_ = std::move(m); }
  void setWindowOrigin(int x, int y) {
    window_x_ = x;
    window_y_ = y;
  }
  void setWindowActive(bool active) { active_ = active; }
  void setFocused(uint64_t id) { focused_ = id; }
  uint64_t focused() const { return focused_; }

  // The tree as the screen stands now.
  std::shared_ptr<const AccessibleSnapshot> build();
  // Does action `index` of node `id` as a person would (a tap in its middle, an alert's button
  // pressed); false when the node has gone or has no such action.
  bool doAction(uint64_t id, int index);
  // Gives the keyboard to a text field's node; whether the node's field has it.
  void focusField(uint64_t id);
  bool hasKeyboard(uint64_t id) const;
  // The screen point in the middle of a node's view, false when it has gone.
  bool centerOf(uint64_t id, Point& out) const;
  // The view of a node, or null (gone, or no view of its own: an alert's button).
  View* viewOf(uint64_t id) const;

 private:
  struct Entry {
    std::weak_ptr<View> view;
    int part = -1;  // an alert's button index, else -1
    uint64_t id = 0;
  };
  uint64_t idFor(View* view, int part);
  std::string tr(const std::string& english) const;
  void addView(AccessibleSnapshot& s, size_t parent, View& v);
  void addAlert(AccessibleSnapshot& s, size_t parent);
  size_t addNode(AccessibleSnapshot& s, size_t parent, AccessibleNode node);
  bool covered(View& v, const Rect& screen_rect) const;

  Application& app_;
  Translator translate_;
  Mapper map_;
  int window_x_ = 0, window_y_ = 0;
  bool active_ = true;
  uint64_t focused_ = 0;
  uint64_t next_id_ = 3;
  std::map<std::pair<const View*, int>, Entry> ids_;
  std::map<uint64_t, std::pair<const View*, int>> keys_;
};

}  // namespace platform
