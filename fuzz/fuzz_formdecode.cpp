// The service's form decoder on arbitrary bodies: it must never crash, and
// what it accepts must be valid UTF-8 without NUL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "online/service/formdecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto form = service::DecodeForm(body);
  if (form) {
    for (const auto& [name, value] : form->pairs) {
      if (!service::IsValidUtf8(name) || !service::IsValidUtf8(value)) std::abort();
      if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) std::abort();
      if (name.size() > size || value.size() > size) std::abort();
    }
    // The first occurrence of a name is the one that counts.
    if (!form->pairs.empty() && form->Find(form->pairs.front().first) != &form->pairs.front().second) std::abort();
  }
  return 0;
}
