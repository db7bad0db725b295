// The desktop's Escape key outside alerts: back, or close what is open, through the screen's
// own back or close button.
#pragma once

class Interface;

// Goes back from the form on screen, or closes the overlay open over the home form, the way its
// back or close button does; answers whether there was one. The keyboard closes first.
bool Back_Key(Interface& iface);
