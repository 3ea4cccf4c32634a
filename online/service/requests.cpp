/*
 * Turns a request target into its path and checks decoded form bodies: CheckUpdate only needs
 * every update field present, while CheckFeedback first compares the "Aut" field with the marker
 * in constant time, then copies each stored field into the row by position. UtcNow supplies the
 * row's time text.
 */
#include "online/service/requests.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "online/protocol.h"
#include "online/service/formdecode.h"

namespace service {

std::string_view TargetPath(std::string_view target) {
  auto startsWithNoCase = [&](std::string_view prefix) {
    if (target.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char c = target[i];
      // Only ASCII capitals are folded, so each prefix must be lower case.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  size_t schemeEnd = startsWithNoCase("http://") ? 7 : startsWithNoCase("https://") ? 8 : 0;
  if (schemeEnd == 0) return target;
  // The authority ends at the first "/", "?" or "#"; without a path the
  // target names "/", which is not ours either way.
  size_t end = target.find_first_of("/?#", schemeEnd);
  if (end == std::string_view::npos || target[end] != '/') return "/";
  return target.substr(end);
}

bool SameMarker(std::string_view got, std::string_view want) {
  // A length mismatch is recorded but the loop still runs over all of want, reading bytes past got
  // as zero.
  unsigned diff = got.size() != want.size() ? 1u : 0u;
  for (size_t i = 0; i < want.size(); ++i) {
    unsigned char g = i < got.size() ? static_cast<unsigned char>(got[i]) : 0;
    diff |= g ^ static_cast<unsigned char>(want[i]);
  }
  return diff == 0;
}

int CheckUpdate(std::string_view body) {
  auto form = DecodeForm(body);
  if (!form) return 400;
  for (auto field : protocol::kUpdateFields)
    if (!form->Find(field)) return 400;
  return 200;
}

FeedbackCheck CheckFeedback(std::string_view body, std::string_view marker) {
  FeedbackCheck check;
  auto form = DecodeForm(body);
  if (!form) {
    check.status = 400;
    return check;
  }
  const std::string* aut = form->Find("Aut");
  // SameMarker runs before the null test, so a missing "Aut" is compared like a wrong one; "!aut"
  // also rejects it when the marker is empty.
  if (!SameMarker(aut ? std::string_view(*aut) : std::string_view{}, marker) || !aut) {
    check.status = 403;
    return check;
  }
  for (size_t k = 0; k < kStoredFields.size(); ++k) {
    const std::string* v = form->Find(kStoredFields[k]);
    if (!v) {
      check.status = 400;
      return check;
    }
    // Slot k of the row holds field kStoredFields[k]; the first missing field gives 400.
    check.row.values[k] = *v;
  }
  return check;
}

std::string UtcNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  // The remainder in milliseconds, 0 to 999, since to_time_t drops the fraction.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

}  // namespace service
