// Wmo_Codes: the WMO weather interpretation codes of the upstream as the application's pictures.
#pragma once

#include <optional>

#include "Weather_Model.h"

namespace Wmo_Codes {

// Picture number and English description of a code by day or by night; nullopt for a code the
// table does not know (the answer then shows N/A).
std::optional<Sky> Sky_Of(int code, bool night);
// How bad the weather of a code is, for choosing the worst of several hours: thunder, then heavy
// snow or rain, moderate, light, showers, drizzle, fog, clouds, clear; within a class the higher
// code. 0 for a code the table does not know.
int Severity(int code);
// Every code the table knows, in increasing order.
const int* Known_Begin();
const int* Known_End();

}  // namespace Wmo_Codes
