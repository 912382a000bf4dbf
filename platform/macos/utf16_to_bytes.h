// UTF-16 code units to bytes, keeping every unit, so the shared code decides about bad text.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-8 for well-formed text. A lone surrogate becomes its own three-byte form, which no UTF-8
// check accepts, instead of being dropped or replaced: text is never silently changed here.
std::string utf16ToBytes(std::u16string_view units);

}  // namespace platform
