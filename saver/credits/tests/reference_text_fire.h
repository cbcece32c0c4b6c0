// What the credits fire's pass is checked and timed against: a straightforward pass (a
// double-precision rounding, a virtual uniform source and a painting call a cell), and a
// grid seeded the way the dialog's printed lines seed it.
#pragma once

#include "text_fire.h"

namespace varnolt {

// One pass written the plain way, cell by cell.
void referenceBurnTextFire(TextFire& fire, const CreditPalette& palette, UniformSource& uniform);

// Seeds fire with three centred lines of block letters, placed as the dialog places "Designed",
// "by" and "k-dorun" (tops at a fifth, a half and four fifths of the free height), the strokes
// as thick as those of its 36-point bold type at 96 dpi.
void seedLikeTheCredits(TextFire& fire, const CreditPalette& palette);

}  // namespace varnolt
