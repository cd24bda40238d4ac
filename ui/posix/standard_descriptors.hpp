#pragma once

namespace tavik::ui::posix {

// Opens /dev/null for whichever of the descriptors 0, 1 and 2 is closed, so that no file the
// program opens later (the display's connection above all) becomes one of them, and a message
// meant for stderr never lands in it. Called first thing in main; false if one cannot be opened.
bool OpenStandardDescriptors() noexcept;

}  // namespace tavik::ui::posix
