#pragma once

#include "ui/paint/compositor.hpp"

namespace tavik::ui {

// Creates the window's twenty sprites as designed: Picture1(19) first, down to Picture1(0),
// each with its bubble image at its designed place, so that the higher index is in front.
void PlaceDesignedSprites(Compositor& sprites);

}  // namespace tavik::ui
