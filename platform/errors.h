#pragma once
#include <stdexcept>
#include <string>

namespace platform {

// Pellora's run-time error (a nil object, an index out of range, an
// operation on a missing item). Handlers catch it and show their own text.
class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace platform
