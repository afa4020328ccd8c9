#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace pantalla {

// How many objects and arrays may enclose one another in a document from outside.
// Copying, comparing and printing a JSON value recurse once per level, so a
// document nested thousands deep would overflow the stack the moment it is used.
inline constexpr int kMaxJsonNesting = 100;

// Parses JSON text. Text that is not JSON, holds a number a double cannot reach,
// or nests objects and arrays more than kMaxJsonNesting deep fails with a format
// error on "document".
[[nodiscard]] nlohmann::json parseJsonText(std::string_view text);

}  // namespace pantalla
