#pragma once
// Strict decoder for application/x-www-form-urlencoded bodies. No Boost, no
// Qt: the service, its tests and the fuzz target link it alone.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service {

// Pairs in the order they stood in the body, duplicates kept; Find gives the
// first occurrence, which is the one that counts.
struct Form {
  std::vector<std::pair<std::string, std::string>> pairs;
  const std::string* Find(std::string_view name) const;
};

// Decodes name=value pairs joined by "&": "+" is a blank, "%XX" needs two hex
// digits, names and values must come out as valid UTF-8 without NUL. Empty
// pairs ("&&") are skipped, a pair without "=" has an empty value. Returns
// nothing when any of that fails, so a bad body stores nothing.
std::optional<Form> DecodeForm(std::string_view body);

// True when s is well-formed UTF-8 (no overlong forms, no surrogates, at
// most U+10FFFF).
bool IsValidUtf8(std::string_view s);

}  // namespace service
