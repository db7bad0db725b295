// Open_Meteo: the requests to an Open-Meteo forecast API and the protocol answers made of its
// JSON answers. The mapping is pure: the same JSON, moment and language give the same answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "City_Table.h"

namespace Open_Meteo {

constexpr const char* Default_Base = "https://api.open-meteo.com";

// The path and query (after the base URL) of the current conditions with the hourly data of
// the 48 hours, and of the 16 days of daily data. Asked in °F, mph and inches.
std::string Detailed_Request(const City& city);
std::string Daily_Request(const City& city);

// The "detailed.php" answer (121 fields) at the moment utc, in the request's language; nullopt
// with a reason when the JSON is not an Open-Meteo forecast. A missing or null value becomes
// the protocol's N/A.
std::optional<std::string> Detailed(const City& city, std::string_view json, std::int64_t utc,
                                    const std::string& lang, std::string& error);
// The "expanded_15.php" answer (182 fields): 15 days from the city's today.
std::optional<std::string> Expanded_15(const City& city, std::string_view json, std::int64_t utc,
                                       const std::string& lang, std::string& error);

// What the gateway keeps of a forecast answer: only the blocks, variables and units the answers
// are made of, at most Gateway_Limits::Series_Entries values a series, as compact JSON that
// maps to the same answers; nullopt when the body is no forecast.
std::optional<std::string> Kept(std::string_view json);

// An Open-Meteo error answer's reason ({"error":true,"reason":"..."}), else empty.
std::string Error_Reason(std::string_view json);

}  // namespace Open_Meteo
