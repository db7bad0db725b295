// The share text for the service the user picks: a tagged line for Twitter, a signed one elsewhere.
#pragma once

#include <string>

// Services a share sheet may offer. The desktop share sheet offers only its own folder service,
// so the others are named here to be excluded or recognised wherever a sheet offers them.
constexpr const char* Activity_Type_Post_To_Twitter = "org.cirrodyne.post-to-twitter";
constexpr const char* Activity_Type_Assign_To_Contact = "org.cirrodyne.assign-to-contact";
constexpr const char* Activity_Type_Print = "org.cirrodyne.print";
constexpr const char* Activity_Type_Post_To_Weibo = "org.cirrodyne.post-to-weibo";
constexpr const char* Activity_Type_Copy_To_Pasteboard = "org.cirrodyne.copy-to-pasteboard";

class CustomActivityItemProvider {
 public:
  // Keeps the plain share text; it is also what a sheet shows before a service is chosen.
  explicit CustomActivityItemProvider(std::string placeholder);
  static CustomActivityItemProvider initWithPlaceholderItem(std::string placeholder) {
    return CustomActivityItemProvider(std::move(placeholder));
  }

  const std::string& placeholderItem() const { return placeholder_; }
  // The text for `activity_type`: "<text> #weather #brightloom" for Twitter, else
  // "<text>.\nBy BrightLoom.".
  std::string item(const std::string& activity_type) const;

 private:
  std::string placeholder_;
};
