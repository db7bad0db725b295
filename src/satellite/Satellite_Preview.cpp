// The satellite preview tiles of the globe.
#include "satellite/Satellite_Preview.h"

// Will clear the tile download state.
void Satellite_Preview::Init_Preview() {}

// Will start the tile download when last_satellite_preview is -1 or more than an hour old.
void Satellite_Preview::Update_Preview() {}
