// The interface layout loader: XML elements become views, attributes become their properties.
#include "app/Layout.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ActivityIndicator.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Config.h"
#include "platform/Files.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Log.h"
#include "platform/ScrollView.h"
#include "platform/TableView.h"
#include "platform/TextField.h"
#include "platform/XmlDocument.h"

namespace {

using platform::Color;
using platform::Font;
using platform::Rect;
using platform::Size;
using platform::View;
using platform::XmlElement;
using ViewMap = std::map<std::string, std::shared_ptr<View>>;

// Attributes whose name ends with this suffix replace the plain attribute on a 568-point-high
// screen and are ignored on a 480-point one.
constexpr std::string_view Tall_Suffix = "_568";

// A function-local static is built on first use, so registerClass can be called from another
// unit's static initialisation without depending on initialisation order. registerClass writes the
// map and Loader::create reads it.
std::map<std::string, Layout::Factory>& registry() {
  static std::map<std::string, Layout::Factory> factories;
  return factories;
}

// ---- Values ----------------------------------------------------------------------------------

std::vector<std::string> words(const std::string& text) {
  // Runs of blanks and commas count as one separator and never give an empty word: "0, 0,64  320"
  // gives the four words 0, 0, 64 and 320.
  std::vector<std::string> out;
  std::string word;
  for (char c : text) {
    // isspace is undefined for negative values, which a plain char of a UTF-8 text can hold, hence
    // the cast.
    if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
      if (!word.empty()) out.push_back(std::move(word));
      // A moved-from string has an unspecified content, so it is cleared before the next word is
      // collected.
      word.clear();
    } else {
      word += c;
    }
  }
  // The last word has no separator after it and is still pending here.
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

// The whole text must be the number: "12px" stops at "p" and is refused, as are an empty text, a
// leading blank and a leading "+". from_chars ignores the locale, so the decimal sign is a point
// on every device. After a refusal `out` may already hold the leading number, so callers use it
// only on true.
bool parseDouble(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

// As strict as parseDouble, for whole numbers: "2.5" stops at the point and is refused, and a
// number too large for an int gives an error code instead of a wrapped value.
bool parseInt(const std::string& text, int& out) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  auto [ptr, ec] = std::from_chars(begin, end, out);
  return !text.empty() && ec == std::errc() && ptr == end;
}

// `count` numbers separated by blanks or commas.
bool parseNumbers(const std::string& text, size_t count, double* out) {
  std::vector<std::string> parts = words(text);
  // Too many numbers are refused as well as too few, so `out` needs room for exactly `count`
  // values. When a later word is bad, the earlier ones are already written; callers drop the array
  // then.
  if (parts.size() != count) return false;
  for (size_t i = 0; i < count; ++i)
    if (!parseDouble(parts[i], out[i])) return false;
  return true;
}

// The match is exact, so "True" or "on" is malformed. `out` changes only when the answer is true.
bool parseBool(const std::string& text, bool& out) {
  if (text == "true" || text == "yes" || text == "1") {
    out = true;
    return true;
  }
  if (text == "false" || text == "no" || text == "0") {
    out = false;
    return true;
  }
  return false;
}

// Answers 0 to 15, or -1 for a character that is no hex digit; parseColor tests the sign before it
// combines two digits.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "clear", "white", "black", "#rrggbb" or "#rrggbbaa".
bool parseColor(const std::string& text, Color& out) {
  if (text == "clear") {
    out = Color::clear();
    return true;
  }
  if (text == "white") {
    out = Color::white();
    return true;
  }
  if (text == "black") {
    out = Color::black();
    return true;
  }
  // Seven characters are "#" and three pairs, nine are "#" and four pairs. With the length settled
  // here, the loop below can read both digits of each pair without passing the end.
  if (text.size() != 7 && text.size() != 9) return false;
  if (text[0] != '#') return false;
  // Alpha starts at 1, so the six-digit form, which never reaches the fourth channel, is opaque.
  double channel[4] = {0, 0, 0, 1};
  // `i` is the offset of a pair less the "#": 0, 2, 4 and, with nine characters, 6, which makes i
  // / 2 the channel. "#ff8000" gives 255/255 = 1, 128/255 = about 0.502 and 0, with alpha left at
  // 1.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    int hi = hexDigit(text[i + 1]);
    int lo = hexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    channel[i / 2] = (hi * 16 + lo) / 255.0;
  }
  out = Color::rgba(channel[0], channel[1], channel[2], channel[3]);
  return true;
}

// "Helvetica-Bold 17": the font name, a blank, the size in points.
bool parseFont(const std::string& text, Font& out) {
  // Splitting at the last blank lets the font name itself contain blanks. A blank at the end of
  // the text leaves an empty size, which parseDouble refuses.
  size_t blank = text.find_last_of(' ');
  if (blank == std::string::npos || blank == 0) return false;
  std::string name = text.substr(0, blank);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  double size = 0;
  // A text such as "   17" leaves no name once the blanks are trimmed. `out` is assigned only
  // after both parts are accepted, so a malformed font leaves it alone.
  if (name.empty() || !parseDouble(text.substr(blank + 1), size) || size <= 0) return false;
  out = Font{name, size};
  return true;
}

// ---- Building --------------------------------------------------------------------------------

enum class Outcome { Applied, Unknown, Malformed };

// Holds the state of one load. build() is the recursive core: create() makes the view,
// attributes() chooses and orders what to set, apply() sets it, and the children follow in the
// same way. `source` is the file name in the warnings, `tall` picks the attribute variants, and
// `named` collects views from all levels of the tree, not just the top. Problems with an element
// or attribute are logged and the load goes on.
struct Loader {
  std::string source;
  bool tall;
  ViewMap named;

  void warn(const XmlElement& node, const std::string& what) const {
    platform::log("Layout " + source + ":" + std::to_string(node.line) + ": " + what);
  }

  // Element names are case-sensitive. A null answer means the name is unknown; create() then warns
  // and falls back to a plain View.
  static std::shared_ptr<View> platformView(const std::string& element) {
    if (element == "View") return std::make_shared<View>();
    if (element == "Label") return std::make_shared<platform::Label>();
    if (element == "ImageView") return std::make_shared<platform::ImageView>();
    if (element == "Button") return std::make_shared<platform::Button>();
    if (element == "TextField") return std::make_shared<platform::TextField>();
    if (element == "TableView") return std::make_shared<platform::TableView>();
    if (element == "ScrollView") return std::make_shared<platform::ScrollView>();
    if (element == "ActivityIndicator") return std::make_shared<platform::ActivityIndicator>();
    return nullptr;
  }

  // Never answers null, so build() can use the view unchecked. A registered class comes first,
  // then the platform view of the element name, then a plain View. When a factory delivers, the
  // element name is not looked at, so it may be one that platformView does not know.
  std::shared_ptr<View> create(const XmlElement& node) const {
    const std::string& element = node.name;
    std::string cls = node.attribute("class");
    std::shared_ptr<View> view;
    if (!cls.empty()) {
      auto it = registry().find(cls);
      // An empty factory and one that answers null both leave `view` null, and so end in the same
      // warning and fallback as a class that was never registered.
      if (it != registry().end() && it->second) view = it->second();
      if (!view) warn(node, "class \"" + cls + "\" is not registered; made as " + element);
    }
    if (!view) view = platformView(element);
    if (!view) {
      warn(node, "unknown element <" + element + ">; made as View");
      view = std::make_shared<View>();
    }
    return view;
  }

  // The attributes to apply, in document order, with the tall-screen variants in place of the
  // plain ones on a tall screen. The frame comes first: some setters read it.
  std::vector<std::pair<std::string, std::string>> attributes(const XmlElement& node) const {
    // Variants are collected apart from the plain attributes, so it makes no difference which of
    // the two the file writes first.
    std::vector<std::pair<std::string, std::string>> plain;
    std::vector<std::pair<std::string, std::string>> variants;
    for (const auto& [key, value] : node.attributes) {
      // The length must exceed the suffix, so that cutting it off never leaves an empty key; an
      // attribute called just "_568" stays a plain one.
      if (key.size() > Tall_Suffix.size() && key.ends_with(Tall_Suffix))
        variants.emplace_back(key.substr(0, key.size() - Tall_Suffix.size()), value);
      else
        plain.emplace_back(key, value);
    }
    if (tall) {
      // With frame="0 0 320 480" and frame_568="0 0 320 568", the second value takes the place of
      // the first, at the position of the plain attribute. A variant without a plain partner is
      // added at the end. On other screens this step is left out and the variants are simply
      // dropped.
      for (auto& variant : variants) {
        const auto& key = variant.first;
        auto it = std::find_if(plain.begin(), plain.end(), [&](auto& p) { return p.first == key; });
        if (it != plain.end())
          it->second = variant.second;
        else
          plain.emplace_back(key, variant.second);
      }
    }
    // The partition is stable, so all attributes other than the frame keep their document order
    // among themselves.
    std::stable_partition(plain.begin(), plain.end(), [](auto& p) { return p.first == "frame"; });
    return plain;
  }

  // Handles the attributes that every view has. Unknown means only that the key is not one of
  // these, and tells apply() to try the handler of the view's type; Malformed ends the search,
  // because the key was recognised.
  static Outcome common(View& view, const std::string& key, const std::string& value) {
    if (key == "tag") {
      int tag = 0;
      if (!parseInt(value, tag)) return Outcome::Malformed;
      view.setTag(tag);
    } else if (key == "frame") {
      double v[4];
      // The order is x, y, width, height. A negative origin is accepted, since a view may lie
      // partly outside its parent; a negative width or height is malformed.
      if (!parseNumbers(value, 4, v) || v[2] < 0 || v[3] < 0) return Outcome::Malformed;
      view.setFrame({v[0], v[1], v[2], v[3]});
    } else if (key == "hidden" || key == "clips" || key == "interaction" || key == "opaque") {
      // The four switches share one parse; exactly one of the tests below it matches.
      bool b = false;
      if (!parseBool(value, b)) return Outcome::Malformed;
      if (key == "hidden") view.setHidden(b);
      if (key == "clips") view.setClipsToBounds(b);
      if (key == "interaction") view.setUserInteractionEnabled(b);
      if (key == "opaque") view.setOpaque(b);
    } else if (key == "alpha") {
      double a = 0;
      if (!parseDouble(value, a) || a < 0 || a > 1) return Outcome::Malformed;
      view.setAlpha(a);
    } else if (key == "background") {
      Color c;
      if (!parseColor(value, c)) return Outcome::Malformed;
      view.setBackgroundColor(c);
    } else if (key == "access_label") {
      // What a screen reader calls a control that shows only a picture (English, translated
      // when read).
      view.setAccessibilityLabel(value);
    } else if (key == "access") {
      using Kind = View::AccessKind;
      static const std::pair<const char*, Kind> kinds[] = {{"button", Kind::Button},
                                                           {"switch", Kind::Switch},
                                                           {"picture", Kind::Picture},
                                                           {"ignored", Kind::Ignored}};
      // The comparison is with the whole value and is case-sensitive; a word outside the table is
      // malformed and leaves the view's kind as it was.
      auto it = std::find_if(std::begin(kinds), std::end(kinds),
                             [&](const auto& k) { return value == k.first; });
      if (it == std::end(kinds)) return Outcome::Malformed;
      view.setAccessibilityKind(it->second);
    } else {
      return Outcome::Unknown;
    }
    return Outcome::Applied;
  }

  // Sees only keys that common() did not claim. As in the other handlers, a value is parsed and
  // checked before the setter is called, so a malformed one leaves the view's earlier setting in
  // place.
  static Outcome label(platform::Label& label, const std::string& key, const std::string& value) {
    if (key == "text") {
      label.setText(value);
    } else if (key == "font") {
      Font f;
      if (!parseFont(value, f)) return Outcome::Malformed;
      label.setFont(f);
    } else if (key == "color" || key == "shadow") {
      Color c;
      if (!parseColor(value, c)) return Outcome::Malformed;
      if (key == "color") label.setTextColor(c);
      if (key == "shadow") label.setShadowColor(c);
    } else if (key == "align") {
      int a = 0;
      // Only 0, 1 and 2 are accepted; the number goes to the label as it stands.
      if (!parseInt(value, a) || a < 0 || a > 2) return Outcome::Malformed;
      label.setTextAlignment(a);
    } else if (key == "shadow_offset") {
      double v[2];
      // Both parts may be negative, which moves the shadow the opposite way.
      if (!parseNumbers(value, 2, v)) return Outcome::Malformed;
      label.setShadowOffset({v[0], v[1]});
    } else if (key == "shrink") {
      bool b = false;
      if (!parseBool(value, b)) return Outcome::Malformed;
      label.setAdjustsFontSizeToFitWidth(b);
    } else if (key == "min_size") {
      double s = 0;
      if (!parseDouble(value, s) || s < 0) return Outcome::Malformed;
      label.setMinimumFontSize(s);
    } else if (key == "lines") {
      int n = 0;
      // Zero is accepted here; only negative counts are malformed.
      if (!parseInt(value, n) || n < 0) return Outcome::Malformed;
      label.setNumberOfLines(n);
    } else {
      return Outcome::Unknown;
    }
    return Outcome::Applied;
  }

  static Outcome imageView(platform::ImageView& image, const std::string& key,
                           const std::string& value) {
    if (key == "picture") {
      image.setImageNamed(value);  // a missing picture leaves the view empty
    } else if (key == "animation") {
      // Frames of a frame animation; missing pictures are left out.
      std::vector<std::shared_ptr<platform::Image>> frames;
      // Names are split at blanks and commas, so a frame's name can contain neither, whereas
      // "picture" takes its whole value as one name. The frames keep the order of the list.
      for (const std::string& name : words(value))
        if (auto frame = platform::Image::named(name)) frames.push_back(std::move(frame));
      image.setAnimationImages(std::move(frames));
    } else if (key == "animation_duration") {
      double d = 0;
      if (!parseDouble(value, d) || d < 0) return Outcome::Malformed;
      image.setAnimationDuration(d);
    } else {
      return Outcome::Unknown;
    }
    return Outcome::Applied;
  }

  static Outcome button(platform::Button& button, const std::string& key,
                        const std::string& value) {
    if (key == "title") {
      button.setTitle(value);
    } else if (key == "font") {
      Font f;
      if (!parseFont(value, f)) return Outcome::Malformed;
      button.setFont(f);
    } else if (key == "title_color") {
      Color c;
      if (!parseColor(value, c)) return Outcome::Malformed;
      button.setTitleColor(c);
    } else if (key == "background_picture") {
      button.setBackgroundImageNamed(value);
    } else if (key == "image") {
      button.setImageNamed(value);
    } else if (key == "enabled" || key == "selected" || key == "shrink") {
      // One parse serves the three switches, and a malformed value changes none of them.
      bool b = false;
      if (!parseBool(value, b)) return Outcome::Malformed;
      if (key == "enabled") button.setEnabled(b);
      if (key == "selected") button.setSelected(b);
      if (key == "shrink") button.setAdjustsFontSizeToFitWidth(b);
    } else if (key == "min_size") {
      double s = 0;
      if (!parseDouble(value, s) || s < 0) return Outcome::Malformed;
      button.setMinimumFontSize(s);
    } else {
      return Outcome::Unknown;
    }
    return Outcome::Applied;
  }

  // "color" here is the colour of the typed text; the view's own background is set through
  // common().
  static Outcome field(platform::TextField& field, const std::string& key,
                       const std::string& value) {
    if (key == "text") {
      field.setText(value);
    } else if (key == "placeholder") {
      field.setPlaceholder(value);
    } else if (key == "color") {
      Color c;
      if (!parseColor(value, c)) return Outcome::Malformed;
      field.setTextColor(c);
    } else if (key == "font") {
      Font f;
      if (!parseFont(value, f)) return Outcome::Malformed;
      field.setFont(f);
    } else if (key == "shrink") {
      bool b = false;
      if (!parseBool(value, b)) return Outcome::Malformed;
      field.setAdjustsFontSizeToFitWidth(b);
    } else if (key == "min_size") {
      double s = 0;
      if (!parseDouble(value, s) || s < 0) return Outcome::Malformed;
      field.setMinimumFontSize(s);
    } else {
      return Outcome::Unknown;
    }
    return Outcome::Applied;
  }

  // Serves scroll views and table views alike. The table-only keys are guarded by a cast, so that
  // "row_height" on a plain ScrollView falls through to Unknown and is reported instead of being
  // ignored silently.
  static Outcome scroll(platform::ScrollView& scroll, const std::string& key,
                        const std::string& value) {
    if (key == "content_size" || key == "content_offset") {
      double v[2];
      if (!parseNumbers(value, 2, v)) return Outcome::Malformed;
      if (key == "content_size") {
        // The sign is checked for the size only: an offset may be negative, a content size may
        // not.
        if (v[0] < 0 || v[1] < 0) return Outcome::Malformed;
        scroll.setContentSize({v[0], v[1]});
      } else {
        scroll.setContentOffset({v[0], v[1]});
      }
    } else if (key == "paging" || key == "bounces" || key == "scroll_enabled" ||
               key == "directional_lock") {
      bool b = false;
      if (!parseBool(value, b)) return Outcome::Malformed;
      if (key == "paging") scroll.setPagingEnabled(b);
      if (key == "bounces") scroll.setBounces(b);
      if (key == "scroll_enabled") scroll.setScrollEnabled(b);
      if (key == "directional_lock") scroll.setDirectionalLockEnabled(b);
    } else if (auto* table = dynamic_cast<platform::TableView*>(&scroll);
               table && key == "row_height") {
      double h = 0;
      // Unlike the minimum font sizes, zero is refused too: a row must have some height.
      if (!parseDouble(value, h) || h <= 0) return Outcome::Malformed;
      table->setRowHeight(h);
    } else if (auto* lined = dynamic_cast<platform::TableView*>(&scroll);
               lined && key == "separator") {
      // The value is checked first, because the choice below treats everything but "none" as a
      // line.
      if (value != "none" && value != "line") return Outcome::Malformed;
      lined->setSeparatorStyle(value == "none" ? platform::TableView::Separator::None
                                               : platform::TableView::Separator::SingleLine);
    } else if (auto* coloured = dynamic_cast<platform::TableView*>(&scroll);
               coloured && key == "separator_color") {
      Color c;
      if (!parseColor(value, c)) return Outcome::Malformed;
      coloured->setSeparatorColor(c);
    } else {
      return Outcome::Unknown;
    }
    return Outcome::Applied;
  }

  // "large" and "hides_when_stopped" are switches and "color" a colour; whether the spinner runs
  // cannot be set from a layout.
  static Outcome indicator(platform::ActivityIndicator& spinner, const std::string& key,
                           const std::string& value) {
    if (key == "large" || key == "hides_when_stopped") {
      bool b = false;
      if (!parseBool(value, b)) return Outcome::Malformed;
      if (key == "large") spinner.setLarge(b);
      if (key == "hides_when_stopped") spinner.setHidesWhenStopped(b);
    } else if (key == "color") {
      Color c;
      if (!parseColor(value, c)) return Outcome::Malformed;
      spinner.setColor(c);
    } else {
      return Outcome::Unknown;
    }
    return Outcome::Applied;
  }

  // Common attributes are tried first, so a type's handler cannot give one of their keys another
  // meaning. The casts look at the real type of the view, not at the element name: a registered
  // class derived from Label takes the label attributes whatever its element is called, and one
  // derived directly from View takes only the common ones.
  static Outcome apply(View& view, const std::string& key, const std::string& value) {
    Outcome outcome = common(view, key, value);
    if (outcome != Outcome::Unknown) return outcome;
    if (auto* l = dynamic_cast<platform::Label*>(&view)) return label(*l, key, value);
    if (auto* i = dynamic_cast<platform::ImageView*>(&view)) return imageView(*i, key, value);
    if (auto* b = dynamic_cast<platform::Button*>(&view)) return button(*b, key, value);
    if (auto* f = dynamic_cast<platform::TextField*>(&view)) return field(*f, key, value);
    // TableView has no cast of its own here because it is a ScrollView; scroll() sorts out the
    // table-only keys.
    if (auto* s = dynamic_cast<platform::ScrollView*>(&view)) return scroll(*s, key, value);
    if (auto* a = dynamic_cast<platform::ActivityIndicator*>(&view))
      return indicator(*a, key, value);
    return Outcome::Unknown;
  }

  // Builds the view of `node` with its whole subtree. Attributes are applied after the factory has
  // run, so they override whatever defaults a registered class sets in its constructor.
  std::shared_ptr<View> build(const XmlElement& node) {
    std::shared_ptr<View> view = create(node);
    std::string name;
    for (auto& [key, value] : attributes(node)) {
      // create() has already used the class; passed on to apply(), it would be reported as
      // unknown.
      if (key == "class") continue;
      // The name is kept for later, since it concerns the map as well as the view.
      if (key == "name") {
        name = value;
        continue;
      }
      switch (apply(*view, key, value)) {
        case Outcome::Applied:
          break;
        case Outcome::Unknown:
          warn(node, "unknown attribute " + key + " on <" + node.name + "> (" + view->className() +
                         "); skipped");
          break;
        case Outcome::Malformed:
          warn(node, "malformed " + key + "=\"" + value + "\" on <" + node.name + ">; skipped");
          break;
      }
    }
    if (!name.empty()) {
      view->setName(name);
      // emplace keeps the first entry. A view is entered before its children are built, so a
      // parent wins over a descendant of the same name, and otherwise the earlier one in the
      // document wins. A nested view that loses still carries its name and stays in the tree; it
      // is only absent from the answer.
      if (!named.emplace(name, view).second)
        warn(node, "second view named " + name + "; not answered");
    }
    // Each child arrives with its own subtree complete and is added in document order, after the
    // parent has its frame and other attributes.
    for (const XmlElement& child : node.children) view->addSubview(build(child));
    return view;
  }
};

}  // namespace

// Takes effect for layouts loaded afterwards; views already built are not touched. A class must
// therefore be registered before the load of the first layout that names it, or its elements are
// made as plain platform views.
void Layout::registerClass(const std::string& name, Factory factory) {
  registry()[name] = std::move(factory);
}

std::map<std::string, std::shared_ptr<View>> Layout::load(const std::string& file) {
  // Layout names come from the program, but a name that could leave the layout folder is
  // refused all the same.
  if (file.empty() || file.find('/') != std::string::npos || file.find('\\') != std::string::npos ||
      file.find("..") != std::string::npos) {
    platform::log("Layout: refused layout name \"" + file + "\"");
    return {};
  }
  // `file` is given without folder or extension: "Main" reads layout/Main.xml under the resource
  // folder.
  std::string path = platform::config().resource_dir + "/layout/" + file + ".xml";
  std::optional<std::string> content = platform::Files::readBytes(path);
  if (!content) {
    platform::log("Layout " + file + ".xml: cannot be read");
    return {};
  }
  // The name with its extension goes along so that warnings read "Layout Main.xml:12: ...".
  return loadText(*content, file + ".xml");
}

std::map<std::string, std::shared_ptr<View>> Layout::loadText(const std::string& text,
                                                              const std::string& source) {
  platform::XmlDocument document = platform::XmlDocument::parse(text);
  // The root must be tested before it is dereferenced below; without one, the parser's own line
  // and message go to the log.
  if (!document.root) {
    platform::log("Layout " + source + ":" + std::to_string(document.error_line) + ": " +
                  document.error + "; nothing loaded");
    return {};
  }
  const XmlElement& root = *document.root;
  if (root.name != "layout") {
    platform::log("Layout " + source + ": the root element is <" + root.name +
                  ">, not <layout>; nothing loaded");
    return {};
  }
  // The screen height is asked once per load, so all views of a layout use the same set of
  // variants.
  Loader loader{source, platform::Application::tallScreen(), {}};
  for (const XmlElement& node : root.children) {
    // Without a name the caller would have no way to reach the tree. The element is skipped whole,
    // so named views nested in it are not answered either.
    if (node.attribute("name").empty()) {
      loader.warn(node, "top-level <" + node.name + "> without a name; skipped");
      continue;
    }
    // The returned pointer is dropped on purpose: build() has entered the view in `named`, which
    // keeps it alive.
    loader.build(node);
  }
  // A member of a local object is not moved implicitly on return; without std::move the whole map
  // would be copied.
  return std::move(loader.named);
}
