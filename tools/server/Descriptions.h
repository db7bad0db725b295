// Descriptions: the weather description texts of the answers in the request's language.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Descriptions {

// The languages with their own texts besides English, as the application names them.
const std::vector<std::string>& Languages();
// Every English description a source may give.
const std::vector<std::string>& English_Texts();
// The description in the language of a request's "lang" ("ru", "pt-PT", "de-AT", "pt_BR", ...);
// English for English, an unknown language or a text without a translation.
std::string Translate(std::string_view english, std::string_view lang);
// A wind direction ("NNE", "CALM") as the language writes it.
std::string Direction(std::string_view english, std::string_view lang);
// The UV index with its category's word ("5 Moderate", "5 Умеренный").
std::string Uv_Category(int index, std::string_view lang);

}  // namespace Descriptions
