// Every form in every language on both screens: no one-line text is cut with an ellipsis.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/Interface.h"
#include "platform/Button.h"
#include "platform/Label.h"
#include "platform/TextField.h"
#include "render/RenderSupport.h"
#include "support/App_Test.h"

namespace {

using namespace platform;

class TextsFitTest : public App_Test {
 protected:
  void SetUp() override {
    if (rendertest::nimbusFolder().empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    App_Test::SetUp();
    rendertest::pinnedText();
  }
};

// Each visible one-line text whose width, in the font it is drawn in, exceeds its room.
void Find_Cut_Texts(const View& v, const std::string& path, std::string& out) {
  if (v.isHidden() || v.alpha() < 0.01) return;
  TextService& ts = TextService::shared();
  auto check = [&](const std::string& text, const Font& font, double room) {
    // Half a point for rounding: the renderer lays out at the same widths.
    if (!text.empty() && ts.measureWidth(text, font) > room + 0.5)
      out += path + " \"" + text + "\" at " + std::to_string(font.size) + "\n";
  };
  double w = v.frame().width;
  if (auto* l = dynamic_cast<const Label*>(&v); l && l->numberOfLines() == 1)
    check(l->text(), {l->font().name, l->effectiveFontSize()}, w);
  // A text on several lines may break between words, never inside one.
  if (auto* l = dynamic_cast<const Label*>(&v); l && l->numberOfLines() != 1) {
    const std::string& t = l->text();
    for (size_t start = 0; start < t.size();) {
      size_t end = std::min(t.find_first_of(" \n-", start), t.size());
      size_t next = end + 1;
      if (end < t.size() && t[end] == '-') end = next;  // a hyphen stays with the part before it
      if (end > start)
        check(t.substr(start, end - start), {l->font().name, l->effectiveFontSize()}, w);
      start = next;
    }
  }
  if (auto* b = dynamic_cast<const Button*>(&v)) {
    double room = w - (b->image() ? b->image()->size().width : 0);
    check(b->title(), b->titleFontForWidth(room), room);
  }
  if (auto* f = dynamic_cast<const TextField*>(&v))
    check(f->text().empty() ? f->placeholder() : f->text(), f->displayFont(),
          w - TextField::Caret_Room);
  for (const auto& c : v.subviews())
    Find_Cut_Texts(*c, path + "/" + c->className() + "#" + std::to_string(c->tag()), out);
}

TEST_F(TextsFitTest, NoFormCutsATextInAnyLanguage) {
  for (int height : {480, 568})
    for (const char* lang : {"en", "ru", "es", "fr", "it", "de", "pt", "pt-PT", "pl"}) {
      platform::config().lang = lang;
      Interface& iface = Launch_App(height, 1, 1765000000);
      app_->loop().runFor(1);
      Remove_Alerts();
      for (int form :
           {Form_Home, Form_Menu, Form_City_List, Form_Search_Results, Form_Format_Settings,
            Form_About, Form_Options, Form_Satellite_Options, Form_Update_Notice}) {
        iface.Goto_Form(form, 0);
        app_->loop().runFor(1);
        std::string cut;
        Find_Cut_Texts(*app_->window(), "", cut);
        EXPECT_EQ(cut, "") << lang << ", " << height << "-point screen, form " << form;
      }
    }
}

}  // namespace
