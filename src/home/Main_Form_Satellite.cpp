// The home form's satellite overlay: the map around the city, grown into place over the globe.
#include "home/Main_Form.h"

#include <memory>

#include "app/Globals.h"
#include "app/Hints.h"
#include "app/Interface.h"
#include "data/Cities.h"
#include "format/Util.h"
#include "home/Main_Form_Internal.h"
#include "platform/Animation.h"
#include "platform/Application.h"
#include "platform/Image.h"
#include "satellite/Satellite.h"

using home_internal::currentIndex;

namespace {

// The overlay of the satellite viewer grows into place.
constexpr double Satellite_Show_Delay = 0.01;
// Growth and movement both take this long, so they end together.
constexpr double Satellite_Animation = 0.4;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Satellite overlay.

void Main_Form::Open_Satellite() {
  // A tap arrives here from touchEnded with earth_touch still set. Clearing both flags ends that
  // touch, so nothing later treats it as a drag of the globe.
  earth_touch = false;
  earth_rotate = false;
  Interface* iface = the_interface();
  if (!iface) return;
  // Here the shared backdrop is the overlay's container, not a dimmer. It needs full opacity,
  // since a view's opacity also applies to what lies inside it.
  if (platform::View* backdrop = iface->empty_view.get()) {
    backdrop->setBackgroundColor(platform::Color::clear());
    backdrop->setAlpha(1.0);
    if (!backdrop->superview() && iface->city_view) iface->city_view->addSubview(iface->empty_view);
    backdrop->setFrame({0, 0, 960, 960});
  }
  // From here on the touch handlers return early, so the globe and the carousel do not move under
  // the overlay.
  iface->sub_form = Sub_Satellite;
  if (platform::View* overlay = iface->satellite_view.get()) {
    // The overlay stays hidden at a token size until Show_Satellite gives it its real frame, while
    // its picture is prepared below.
    overlay->setHidden(true);
    overlay->setFrame({0, 0, 1, 1});
    if (!overlay->superview() && iface->empty_view)
      iface->empty_view->addSubview(iface->satellite_view);
  }
  Set_Image();
  if (iface->satellite) iface->satellite->First_Show_Satellite();
  // The home form's component shows it, whichever of its objects (the view or the component)
  // opened it.
  platform::later(Satellite_Show_Delay, iface->weak_from_this(), [iface] {
    // The weak pointer given to the delayed call guards the captured iface, and main_form is
    // looked up only when the call runs.
    if (iface->main_form) iface->main_form->Show_Satellite();
  });
}

// Cuts a 150 by 100 point piece of the world map with the city at its centre and enlarges it to
// twice that size. If the map or the piece cannot be had, the image view keeps its picture.
void Main_Form::Set_Image() {
  Interface* iface = the_interface();
  if (!iface || !iface->cities || !iface->util || !iface->satellite_view) return;
  std::shared_ptr<platform::Image> map = platform::Image::named("Map_1000_500.jpg");
  if (!map) return;
  int i = currentIndex(*iface);
  platform::Point p = iface->util->LatLong_to_Point(iface->cities->Get_Latitude(i),
                                                    iface->cities->Get_Longitude(i), {1000, 500});
  // The rectangle is in points of the map; the picture may have twice as many pixels.
  double k = map->pixelWidth() / 1000.0;
  // For a city at (500, 250) on a map 2000 pixels wide, k is 2 and the piece starts at pixel (850,
  // 400) and measures 300 by 200.
  std::shared_ptr<platform::Image> crop =
      map->crop({(p.x - 75) * k, (p.y - 50) * k, 150 * k, 100 * k});
  if (!crop) return;
  platform::Application* app = platform::Application::currentOrNull();
  std::shared_ptr<platform::Image> picture =
      crop->scaledTo({300, 200}, app ? app->screenScale() : 1);
  if (auto* view = iface->satellite_view->viewWithTag<platform::ImageView>(Tag_Satellite_Map))
    view->setImage(picture);
}

void Main_Form::Show_Satellite() {
  Interface* iface = the_interface();
  if (!iface || !iface->satellite_view) return;
  platform::View& overlay = *iface->satellite_view;
  double d = platform::Application::tallScreen() ? 30 : 0;
  // The final frame is set before the overlay is revealed, so the token size is never seen. On a
  // tall screen the top moves from 34 to 64.
  overlay.setFrame({0, 34 + d, 320, 395});
  overlay.setHidden(false);
  platform::Animation scale;
  scale.kind = platform::Animation::Kind::Scale;
  scale.timing = platform::Animation::Timing::Linear;
  scale.duration = Satellite_Animation;
  // Both animations end at the identity, full size and no shift, so the overlay comes to rest
  // exactly in the frame set above.
  scale.from = {0.1, 0.1};
  scale.to = {1.0, 1.0};
  overlay.addAnimation("animateScale", std::move(scale));
  platform::Animation move;
  move.kind = platform::Animation::Kind::Translation;
  move.timing = platform::Animation::Timing::Linear;
  move.duration = Satellite_Animation;
  // It starts 90 points to the right and 44 up, towards the globe's side of the form.
  move.from = {90, -44};
  move.to = {0, 0};
  overlay.addAnimation("animateMove", std::move(move));
}

void Main_Form::Close_Satellite() {
  Interface* iface = the_interface();
  if (!iface) return;
  iface->sub_form = Sub_None;
  // The overlay is taken out of the backdrop as well. Left inside, it would come back with the
  // backdrop when Open_Info next adds that view. Open_Satellite adds both again because it finds
  // them without a superview.
  if (iface->satellite_view) iface->satellite_view->removeFromSuperview();
  if (iface->empty_view) iface->empty_view->removeFromSuperview();
  if (Hints* hints = iface->hints()) hints->Show_Hint();
}
