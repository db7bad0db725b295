// The city list screen's table and its search: rows, reordering, deletion and the search request.
// Start-up only creates it; its table and search operations come with the city list screens.
#pragma once

class City_Select {};
