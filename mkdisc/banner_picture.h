#pragma once
// The --banner picture: a 96 x 32 PNG turned into the banner's RGB5A3 pixels
// in 4 x 4 tiles at run time.

#include <string>

#include "disc/boot_area.h"

namespace vorlin {

// Empty text on success, otherwise the one message that says why the file
// cannot be the banner's picture. Opaque pixels take RGB5A3's opaque form,
// the others its translucent form.
std::string banner_picture_from_png(const std::string& path, banner_picture_bytes& picture);

}  // namespace vorlin
