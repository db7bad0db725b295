// Weather_Answers: the plain-text answers of the application server ("\r\n" between fields).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "City_Table.h"
#include "Local_Time.h"

namespace Weather_Answers {

constexpr const char* Separator = "\r\n";
constexpr const char* Start_Marker = "[START]";
constexpr const char* Out_Of_Date_Marker = "[OUT_OF_DATE]";

constexpr const char* Missing = "N/A";  // a value the source does not have

// Current conditions and the 48 hours in eight day parts (121 fields) of the synthetic weather,
// descriptions in the request's language.
std::string Detailed(const City& city, std::int64_t utc, const std::string& lang = "en");
// The 15 days from the city's today (182 fields) of the synthetic weather.
std::string Expanded_15(const City& city, std::int64_t utc, const std::string& lang = "en");
// "[START]", "-1": the server has no data for the city.
std::string No_Data();
// "[START]", the number of cities, then six fields per city.
std::string City_List(const std::vector<const City*>& cities);

std::string Join(const std::vector<std::string>& fields);

// Field formats shared by every source.
std::string Fixed(double value, int decimals);
std::string Clock_Field(const Civil_Time& local);  // "ddMMyyyyHHmm"
std::string Date_Field(const Civil_Time& date);    // "e-MM-dd-yyyy"

}  // namespace Weather_Answers
