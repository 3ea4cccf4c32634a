#pragma once
// What the two paths do with a decoded body, apart from HTTP: plain code
// that the tests call directly.
#include <string>
#include <string_view>

#include "online/service/storage.h"

namespace service {

// The path of a request target: an absolute-form "http://host/path" (or
// https) names the same path as "/path"; any other target is returned as it
// is. The query, if any, stays part of the result.
std::string_view TargetPath(std::string_view target);

// True when got equals want; the time taken depends on want's length only.
bool SameMarker(std::string_view got, std::string_view want);

// 200 when the body is a well-formed form holding the update request's five
// fields, 400 otherwise.
int CheckUpdate(std::string_view body);

struct FeedbackCheck {
  int status = 0;  // 0: store row; else 400 (bad form, a field missing) or 403 (marker)
  FeedbackRow row;
};

// Decodes and checks a feedback post against the marker; fills the row's
// values (not its time) when it may be stored.
FeedbackCheck CheckFeedback(std::string_view body, std::string_view marker);

// Now in UTC with milliseconds, as stored in received_at.
std::string UtcNow();

}  // namespace service
