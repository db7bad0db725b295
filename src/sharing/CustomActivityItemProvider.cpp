// The share text per service.
#include "sharing/CustomActivityItemProvider.h"

CustomActivityItemProvider::CustomActivityItemProvider(std::string placeholder)
    : placeholder_(std::move(placeholder)) {}

std::string CustomActivityItemProvider::item(const std::string& activity_type) const {
  // Only an exact match gets the tags; any other type, even an empty one, gets the signature on a
  // second line.
  if (activity_type == Activity_Type_Post_To_Twitter) return placeholder_ + " #weather #brightloom";
  return placeholder_ + ".\nBy BrightLoom.";
}
