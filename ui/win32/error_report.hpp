#pragma once

#include <string>
#include <string_view>

namespace tavik::ui::win32 {

// The text of the report of an error that the saver did not trap.
std::wstring ErrorText(std::string_view message);

// Reports such an error the way Windows programs do: a message box titled "Tavik" with the
// error's text. Returns when the user has closed it.
void ReportError(std::string_view message) noexcept;

}  // namespace tavik::ui::win32
