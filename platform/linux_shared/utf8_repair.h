// Compositors' JSON carries titles byte for byte; the parser refuses ill-formed UTF-8 anywhere.
#pragma once

#include <string>

namespace platform::linux_desktop {

// Every byte of text that does not begin a well-formed UTF-8 sequence becomes '?'.
void replaceIllFormedUtf8(std::string& text);

}  // namespace platform::linux_desktop
