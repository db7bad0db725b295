// The country flag table: 183 country names as the application server spells them and the 184
// flag pictures, entry 0 being the picture shown when no flag is known.
#pragma once

#include <optional>
#include <string>

namespace Flag_Table {

constexpr int Country_Count = 183;
constexpr int Picture_Count = 184;

// The flag index of a country name: its position in the list plus 1, compared exactly and
// case-sensitively; 0 for a name that is not in the list and for no name at all.
int Country_To_Flag(const std::optional<std::string>& country);
// The picture of a flag index; "Empty.png" for an index outside the table.
std::string Flag_Index_To_Image(int index);
// The two above together.
std::string Country_To_Flag_Image(const std::optional<std::string>& country);

// The country name of a flag index 1 ... 183, or nullptr.
const char* Country_Name(int index);

}  // namespace Flag_Table
