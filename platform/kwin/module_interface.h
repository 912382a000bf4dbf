// The D-Bus interface our KWin module (platform/kwin/module) exports, as the tools read it.
#pragma once

#include <cstdint>

namespace platform::kwin {

inline constexpr const char* kModuleBusName = "org.desktopprobes.KWin";
inline constexpr const char* kModulePath = "/org/desktopprobes/KWin";
inline constexpr const char* kModuleInterface = "org.desktopprobes.KWin1";
// The tools speak exactly this version.
inline constexpr std::uint32_t kModuleVersion = 1;

}  // namespace platform::kwin
