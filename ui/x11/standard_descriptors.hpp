#pragma once

namespace tavik::ui::x11 {

// Opens /dev/null for whichever of the descriptors 0, 1 and 2 is closed, so that no file the
// program opens later (the X connection above all) becomes one of them, and a message meant
// for stderr never lands in it. Called first thing in main; false if one cannot be opened.
bool OpenStandardDescriptors() noexcept;

}  // namespace tavik::ui::x11
