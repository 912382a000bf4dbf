// Reading the script's JSON answer, strictly: anything not exactly as the script writes it,
// or carrying another token, is no answer at all.
#pragma once

#include <optional>
#include <string_view>

#include "kwin_answer.h"

namespace kwin {

std::optional<KwinAnswer> decodeAnswer(std::string_view json, std::string_view token);

}  // namespace kwin
