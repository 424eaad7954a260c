#pragma once
// The disc's identity as the user chose it, checked and laid into the boot
// area before anything is read or written: texts that fit their fields, a
// --banner picture that is one, and a boot area that cannot be mistaken for
// the standard one cut short.

#include <string>

#include "disc/boot_area.h"
#include "mkdisc/identity_options.h"

namespace vorlin {

// Empty when every text and code the user gave fits its field; otherwise the
// message for the first that does not.
std::string checked_identity(const identity_choice& choice);

// The identity with its picture (the standard one without --banner), and the
// boot area assembled from it, still without the FST's place. Empty text on
// success, otherwise the one message that refuses the disc.
std::string plan_boot_area(const identity_choice& choice, boot_identity& identity, boot_area_bytes& area);

}  // namespace vorlin
