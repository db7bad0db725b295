// The satellite and radar viewer.
#include "satellite/Satellite.h"

// Will set animation off, state 5, frame 1 and schedule Animate_Satellite after 1.0 s.
void Satellite::Init_Satellite() {}

// Will bring the two switches of satellite_options_view into line and call Update_Image.
void Satellite::Set_Options() {}
