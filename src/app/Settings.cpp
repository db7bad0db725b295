// The settings record's stored image.
#include "app/Settings.h"

#include <cstring>

// Plain byte copies suffice because the header's assertions fix the record's size, offsets and
// byte order.
void Settings::Copy_To_Bytes(uint8_t* out) const {
  std::memcpy(out, this, Size);
}

void Settings::Load_From_Bytes(const uint8_t* bytes, std::size_t count) {
  std::memcpy(static_cast<void*>(this), bytes, count < Size ? count : Size);
}
