// The accessibility tree made from the view tree.
#include "platform/access/AccessibleTree.h"

#include <algorithm>
#include <cmath>

#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/DamageRegion.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/ScrollView.h"
#include "platform/TableView.h"
#include "platform/TextField.h"
#include "platform/View.h"

namespace platform {

namespace {

using namespace atspi;

// Rows of reading order: views whose tops lie this close read as one line, left to right.
constexpr double kReadingRow = 8;

bool clipsChildren(const View& v) {
  return v.clipsToBounds() || dynamic_cast<const ScrollView*>(&v) != nullptr;
}

// The part of the view the screen shows, in screen points: its frame, cut by every view above
// that clips and by the screen.
Rect visibleRect(const View& v, Size screen) {
  Point o = v.originOnScreen();
  Rect r{o.x, o.y, v.frame().width, v.frame().height};
  for (const View* p = v.superview(); p && !isEmptyRect(r); p = p->superview()) {
    if (!clipsChildren(*p)) continue;
    Point po = p->originOnScreen();
    r = intersection(r, {po.x, po.y, p->frame().width, p->frame().height});
  }
  return intersection(r, {0, 0, screen.width, screen.height});
}

// The texts of the labels inside a view, in tree order, as one line.
void collectTexts(const View& v, std::string& out) {
  if (v.isHidden() || v.alpha() <= 0.01) return;
  std::string text;
  if (auto* l = dynamic_cast<const Label*>(&v)) text = l->text();
  if (!text.empty()) {
    if (!out.empty()) out += ", ";
    out += text;
  }
  for (const auto& c : v.subviews()) collectTexts(*c, out);
}

// A name as it is read: without the spaces and line breaks a layout pads it with.
std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

bool nearlyClear(const View& v) {
  return v.alpha() <= 0.01;
}

}  // namespace

std::vector<uint64_t> AccessibleSnapshot::focusOrder() const {
  uint64_t alert = topAlert();
  std::vector<uint64_t> out;
  for (const auto& n : nodes) {
    if (!n.focusable()) continue;
    if (alert && n.parent != alert) continue;
    out.push_back(n.id);
  }
  return out;
}

uint64_t AccessibleSnapshot::topAlert() const {
  uint64_t last = 0;
  for (const auto& n : nodes)
    if (n.role == Role_Alert) last = n.id;
  return last;
}

std::string AccessibleTree::tr(const std::string& english) const {
  if (english.empty() || !translate_) return english;
  return translate_(english);
}

uint64_t AccessibleTree::idFor(View* view, int part) {
  auto key = std::make_pair(static_cast<const View*>(view), part);
  auto it = ids_.find(key);
  // A view made at the address of one that has gone is another view.
  if (it != ids_.end() && !it->second.view.expired()) return it->second.id;
  if (it != ids_.end()) keys_.erase(it->second.id);
  Entry e{view->weak_from_this(), part, next_id_++};
  ids_[key] = e;
  keys_[e.id] = key;
  return e.id;
}

size_t AccessibleTree::addNode(AccessibleSnapshot& s, size_t parent, AccessibleNode node) {
  node.parent = s.nodes[parent].id;
  s.nodes.push_back(std::move(node));
  size_t at = s.nodes.size() - 1;
  s.nodes[parent].children.push_back(s.nodes[at].id);
  s.index[s.nodes[at].id] = at;
  return at;
}

bool AccessibleTree::covered(View& v, const Rect& r) const {
  if (app_.topAlert()) return true;
  View* root = app_.window();
  if (!root) return true;
  Point c{r.x + r.width / 2, r.y + r.height / 2};
  View* hit = root->hitTest(c);
  // What a touch in its middle reaches is the view, a view inside it, the form that takes
  // touches for it, or its caption beside it in the same container; anything else lies over it.
  if (!hit) return true;
  if (hit == &v || hit->isDescendantOfView(&v) || v.isDescendantOfView(hit)) return false;
  return !(v.superview() && hit->superview() == v.superview());
}

void AccessibleTree::addView(AccessibleSnapshot& s, size_t parent, View& v) {
  if (v.isHidden() || nearlyClear(v) || v.accessibilityKind() == View::AccessKind::Ignored) return;
  if (dynamic_cast<AlertView*>(&v)) return;
  Rect r = visibleRect(v, app_.screenSize());
  View::AccessKind kind = v.accessibilityKind();
  const std::string& label = v.accessibilityLabel();
  AccessibleNode n;
  bool actionable = false, leaf = true, enabled = true;
  if (auto* b = dynamic_cast<Button*>(&v)) {
    n.role = kind == View::AccessKind::Switch ? Role_Toggle_Button : Role_Push_Button;
    n.name = !label.empty() ? tr(label) : b->title();
    // A button whose text is a label inside it.
    if (n.name.empty()) collectTexts(v, n.name);
    enabled = b->isEnabled();
    if (b->isSelected()) n.states |= bit(State_Selected);
    actionable = true;
  } else if (auto* f = dynamic_cast<TextField*>(&v)) {
    n.role = Role_Entry;
    n.name = !label.empty() ? tr(label) : f->placeholder();
    n.description = f->text();
    n.states |= bit(State_Editable) | bit(State_Single_Line);
    if (f->isFirstResponder() && !focused_) n.states |= bit(State_Focused);
    actionable = true;
  } else if (auto* cell = dynamic_cast<TableViewCell*>(&v)) {
    n.role = Role_Table_Row;
    if (label.empty())
      collectTexts(v, n.name);
    else
      n.name = tr(label);
    n.states |= bit(State_Selectable);
    if (cell->isSelected()) n.states |= bit(State_Selected);
    actionable = true;
  } else if (auto* l = dynamic_cast<Label*>(&v);
             l && label.empty() && kind == View::AccessKind::Automatic) {
    if (l->text().empty()) return;
    n.role = Role_Label;
    n.name = l->text();
  } else if (kind == View::AccessKind::Button || kind == View::AccessKind::Switch) {
    n.role = kind == View::AccessKind::Switch ? Role_Toggle_Button : Role_Push_Button;
    n.name = tr(label);
    // A segment of a selector: the chosen one is selected.
    if (kind == View::AccessKind::Button && v.accessibilityChecked())
      n.states |= bit(State_Selected);
    actionable = true;
  } else if (!label.empty() && !v.subviews().empty()) {
    // A part of a screen that says what it shows as a whole (the home screen's weather).
    n.role = Role_Panel;
    n.name = tr(label);
    leaf = false;
  } else if (!label.empty()) {
    n.role = Role_Image;
    n.name = tr(label);
  } else if (dynamic_cast<TableView*>(&v)) {
    n.role = Role_Table;
    leaf = false;
  } else if (dynamic_cast<ScrollView*>(&v)) {
    n.role = Role_Scroll_Pane;
    leaf = false;
  } else {
    // A plain container: its views belong to the nearest node above.
    for (const auto& c : v.subviews()) addView(s, parent, *c);
    return;
  }
  if (isEmptyRect(r)) return;
  n.name = trimmed(n.name);
  n.id = idFor(&v, -1);
  n.screen = r;
  n.extents = map_ ? map_(r) : r;
  n.states |= bit(State_Visible);
  bool hidden_below = actionable && covered(v, r);
  if (!hidden_below) n.states |= bit(State_Showing);
  if (enabled) n.states |= bit(State_Enabled) | bit(State_Sensitive);
  if (n.role == Role_Toggle_Button) {
    n.states |= bit(State_Checkable);
    if (v.accessibilityChecked()) n.states |= bit(State_Checked);
  }
  if (actionable && enabled && !hidden_below) {
    n.states |= bit(State_Focusable);
    n.actions = {n.role == Role_Toggle_Button ? "toggle"
                 : n.role == Role_Table_Row   ? "activate"
                                              : "click"};
  }
  if (focused_ == n.id) n.states |= bit(State_Focused);
  size_t at = addNode(s, parent, std::move(n));
  if (leaf) return;
  for (const auto& c : v.subviews()) addView(s, at, *c);
}

void AccessibleTree::addAlert(AccessibleSnapshot& s, size_t parent) {
  AlertView* alert = app_.topAlert();
  if (!alert) return;
  AccessibleNode n;
  n.id = idFor(alert, -1);
  n.role = Role_Alert;
  n.name = alert->title();
  n.description = alert->message();
  n.states = bit(State_Visible) | bit(State_Showing) | bit(State_Enabled) | bit(State_Sensitive) |
             bit(State_Modal);
  Rect card = app_.alertFrame(*alert);
  n.screen = card;
  n.extents = map_ ? map_(card) : card;
  size_t at = addNode(s, parent, std::move(n));
  if (!alert->message().empty()) {
    AccessibleNode m;
    m.id = idFor(alert, -2);
    m.role = Role_Label;
    m.name = alert->message();
    m.states = bit(State_Visible) | bit(State_Showing) | bit(State_Enabled) | bit(State_Sensitive);
    m.extents = s.nodes[at].extents;
    m.screen = card;
    addNode(s, at, std::move(m));
  }
  const auto& titles = alert->buttonTitles();
  for (size_t i = 0; i < titles.size(); ++i) {
    AccessibleNode b;
    b.id = idFor(alert, static_cast<int>(i));
    b.role = Role_Push_Button;
    b.name = titles[i];
    b.states = bit(State_Visible) | bit(State_Showing) | bit(State_Enabled) | bit(State_Sensitive) |
               bit(State_Focusable);
    if (focused_ == b.id) b.states |= bit(State_Focused);
    Rect br = app_.alertButtonFrame(*alert, static_cast<int>(i));
    b.screen = br;
    b.extents = map_ ? map_(br) : br;
    b.actions = {"click"};
    addNode(s, at, std::move(b));
  }
}

std::shared_ptr<const AccessibleSnapshot> AccessibleTree::build() {
  AccessibleSnapshot s;
  AccessibleNode root;
  root.id = Root_Id;
  root.role = Role_Application;
  root.name = "Cirrodyne";
  s.nodes.push_back(root);
  s.index[Root_Id] = 0;
  AccessibleNode frame;
  frame.id = Frame_Id;
  frame.role = Role_Frame;
  frame.name = "Cirrodyne";
  frame.states = bit(State_Visible) | bit(State_Showing) | bit(State_Enabled) |
                 bit(State_Sensitive) | (active_ ? bit(State_Active) : 0);
  Size screen = app_.screenSize();
  Rect all{0, 0, screen.width, screen.height};
  frame.screen = all;
  frame.extents = map_ ? map_(all) : all;
  size_t frame_at = addNode(s, 0, frame);
  if (View* top = app_.window())
    for (const auto& c : top->subviews()) addView(s, frame_at, *c);
  addAlert(s, frame_at);

  // Scroll panes with nothing to say are left out.
  for (bool pruned = true; pruned;) {
    pruned = false;
    for (size_t i = 2; i < s.nodes.size(); ++i) {
      auto& n = s.nodes[i];
      if ((n.role != Role_Scroll_Pane && n.role != Role_Table) || !n.children.empty() || n.id == 0)
        continue;
      auto& siblings = s.nodes[s.index[n.parent]].children;
      std::erase(siblings, n.id);
      n.id = 0;
      pruned = true;
    }
  }
  // Reading order: top to bottom, and left to right along a line; then depth first.
  for (auto& n : s.nodes) {
    if (n.id == 0) continue;
    std::stable_sort(n.children.begin(), n.children.end(), [&](uint64_t a, uint64_t b) {
      const AccessibleNode& na = s.nodes[s.index[a]];
      const AccessibleNode& nb = s.nodes[s.index[b]];
      // An alert lies over everything: it comes after what it covers.
      if ((na.role == Role_Alert) != (nb.role == Role_Alert)) return nb.role == Role_Alert;
      const Rect& ra = na.screen;
      const Rect& rb = nb.screen;
      double ya = std::floor(ra.y / kReadingRow), yb = std::floor(rb.y / kReadingRow);
      return ya != yb ? ya < yb : ra.x < rb.x;
    });
  }
  auto out = std::make_shared<AccessibleSnapshot>();
  out->window_x = window_x_;
  out->window_y = window_y_;
  std::vector<size_t> stack{0};
  while (!stack.empty()) {
    size_t i = stack.back();
    stack.pop_back();
    out->index[s.nodes[i].id] = out->nodes.size();
    out->nodes.push_back(s.nodes[i]);
    const auto& ch = s.nodes[i].children;
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(s.index[*it]);
  }
  // Views that have gone are forgotten.
  for (auto it = ids_.begin(); it != ids_.end();) {
    if (it->second.view.expired()) {
      keys_.erase(it->second.id);
      it = ids_.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

View* AccessibleTree::viewOf(uint64_t id) const {
  auto k = keys_.find(id);
  if (k == keys_.end()) return nullptr;
  auto e = ids_.find(k->second);
  if (e == ids_.end() || e->second.part != -1) return nullptr;
  auto v = e->second.view.lock();
  // The tree holds the view: the pointer stays good while it is in it.
  return v && v->isOnScreen() ? v.get() : nullptr;
}

bool AccessibleTree::centerOf(uint64_t id, Point& out) const {
  View* v = viewOf(id);
  if (!v) return false;
  Rect r = visibleRect(*v, app_.screenSize());
  if (isEmptyRect(r)) return false;
  out = {r.x + r.width / 2, r.y + r.height / 2};
  return true;
}

void AccessibleTree::focusField(uint64_t id) {
  if (auto* f = dynamic_cast<TextField*>(viewOf(id))) f->becomeFirstResponder();
}

bool AccessibleTree::hasKeyboard(uint64_t id) const {
  auto* f = dynamic_cast<TextField*>(viewOf(id));
  return f && f->isFirstResponder();
}

bool AccessibleTree::doAction(uint64_t id, int index) {
  if (index != 0) return false;
  auto k = keys_.find(id);
  if (k == keys_.end()) return false;
  auto e = ids_.find(k->second);
  if (e == ids_.end()) return false;
  auto v = e->second.view.lock();
  if (!v) return false;
  if (e->second.part >= 0) {
    auto* alert = dynamic_cast<AlertView*>(v.get());
    if (!alert || alert != app_.topAlert() ||
        e->second.part >= static_cast<int>(alert->buttonTitles().size()))
      return false;
    alert->press(e->second.part);
    return true;
  }
  if (app_.topAlert() || app_.isIgnoringInteractionEvents()) return false;
  Point c;
  if (!centerOf(id, c)) return false;
  // As a finger's tap in its middle, so that the screen does what a touch does there.
  app_.touchDown(c);
  app_.touchUp(c);
  return true;
}

}  // namespace platform
