#pragma once
// What the update check, the feedback form and the maker's web service agree
// on: paths, field names, reply tags and the default marker. No Qt here, so
// the service includes it too.
#include <array>
#include <cstddef>
#include <string_view>

namespace protocol {

inline constexpr std::string_view kUpdatePath = "/ver/update.php";
inline constexpr std::string_view kFeedbackPath = "/ver/feedback.php";
inline constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";

// The update request's five fields, in the order the client sends them.
inline constexpr std::array<std::string_view, 5> kUpdateFields = {"sProNum", "sUTime", "sUMs1", "sUMs2",
                                                                  "sUMs3"};

// The feedback form's eleven fields, in the order the client sends them.
inline constexpr std::array<std::string_view, 11> kFeedbackFields = {
    "User_name", "User_email",  "User_country", "Support_Type",     "User_OS",     "User_QuickTime",
    "Aut",       "App_main",    "App_version",  "User_buy_comment", "User_comment"};

// The tags of the update reply: each value stands between "<tag>" and "</tag>".
inline constexpr std::array<std::string_view, 10> kReplyTags = {
    "version",      "Mac",      "OSX",      "URL",      "changes",
    "beta version", "beta URL", "beta Mac", "beta OSX", "beta changes"};

// The largest form body, in bytes, that a form sends and the service reads;
// a longer one gets 413.
// A letter beyond ASCII takes 6 to 12 bytes once percent-encoded, so a long
// comment in another script needs far more than its length in letters.
inline constexpr std::size_t kMaxFormBodyBytes = 1024 * 1024;

// The marker by which the service knows a post made by the program: 17
// printable ASCII characters. Both sides read it from their settings; this
// is the value they fall back on.
inline constexpr std::string_view kDefaultMarker = "pl7Q-x2vK9mR4tWz8";
static_assert(kDefaultMarker.size() == 17);

}  // namespace protocol
