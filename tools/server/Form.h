// Form: decoding of form-encoded parameters and the small JSON writer of the control answers.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

using Form_Pairs = std::vector<std::pair<std::string, std::string>>;

namespace Form {

// "a=1&b=x%20y" into pairs, in order, repeated keys kept; "+" is a space.
Form_Pairs Decode(std::string_view text);
std::string Percent_Decode(std::string_view text);
// Every byte but an ASCII letter, digit, "-", ".", "_" or "~" as "%XX", for a query's value.
std::string Percent_Encode(std::string_view text);
// The first value of the key, or fallback when it is absent.
std::string Value(const Form_Pairs& pairs, std::string_view key, std::string fallback = "");
bool Has(const Form_Pairs& pairs, std::string_view key);
// A JSON string literal; bytes that are not valid UTF-8 are written as \u00XX escapes.
std::string Json_String(std::string_view text);

}  // namespace Form
