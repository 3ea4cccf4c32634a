#pragma once
// Where the update check and the feedback form post: the maker's web
// service, a host of its own, and the marker its feedback path expects.
// Both come from the application's settings so an installation can point
// them elsewhere without a rebuild.
#include <QString>
#include <string_view>

namespace online {

inline constexpr char kServiceAddressSetting[] = "ServiceAddress";
inline constexpr char kDefaultServiceAddress[] = "http://www.brenvik.example";
inline constexpr char kFeedbackMarkerSetting[] = "FeedbackMarker";

// The setting "ServiceAddress" when it is an http or https address with a
// host (and no query or fragment), else the built-in one; no trailing "/".
QString ServiceAddress();
// The service address followed by a path such as "/ver/update.php".
QString ServiceUrl(std::string_view path);
// The setting "FeedbackMarker", or the marker the service expects by default.
QString FeedbackMarker();

}  // namespace online
