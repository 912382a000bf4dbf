// A stand-in for Xwayland's owner lookup in unit tests: answers from a table, noting what it was asked.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "platform/x11/server_owners.h"

namespace testsupport {

// Windows missing from the table have no owner, as when X-Resource says nothing.
inline platform::x11::OwnerLookup scriptedOwners(const std::map<std::uint32_t, std::int32_t>& server,
                                                 std::vector<std::uint32_t>& asked) {
  return [&server, &asked](std::span<const std::uint32_t> ids) {
    std::vector<std::optional<std::int32_t>> owners;
    for (std::uint32_t id : ids) {
      asked.push_back(id);
      auto it = server.find(id);
      owners.push_back(it == server.end() ? std::nullopt : std::optional(it->second));
    }
    return owners;
  };
}

}  // namespace testsupport
