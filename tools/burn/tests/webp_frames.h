// Decoding an animated WebP for the tests and the quality figures, with libwebp's own
// animation decoder.
#pragma once

#include "test_pictures.h"

namespace varnolt::testing {

// The frames as shown, RGB, and how long each shows; empty when it is not an animated WebP.
// loops gets the loop count (0: for ever).
Animation webpFrames(const Bytes& file, int* loops = nullptr);

}  // namespace varnolt::testing
