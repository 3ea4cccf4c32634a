#pragma once
// The offers file: what the update path answers for the release and beta
// channels. Plain code; the service, its tests and fuzzing link it alone.
#include <string>
#include <string_view>

namespace service {

struct Offers {
  std::string reply;  // the whole text/plain body, all ten tags in order
};

struct OffersResult {
  bool ok = false;
  Offers offers;
  std::string error;  // one line saying which line is wrong and why
};

// Parses the text of an offers file: lines "tag: value" with the reply's tag
// names, "#" comments, and lines starting with a blank or tab continuing the
// value above (change notes). "version", "URL", "OSX" and "changes" are
// required, and "beta URL", "beta OSX" and "beta changes" once "beta
// version" has a value, so that a file read half-written is refused.
// Versions must have the strict form, addresses must be http or https with
// a host, and no value may hold "<" or ">" (they would break the tagged
// reply).
OffersResult ParseOffers(std::string_view text);

// Reads a regular file of at most 1 MiB and parses it; the error names the
// file.
OffersResult LoadOffers(const std::string& path);

// "M.m.b" with an optional "alpha n" / "beta n" (case ignored, blanks around
// it allowed); each number one to nine digits.
bool IsStrictVersion(std::string_view v);

// http or https, then a host (letters, digits, dots, hyphens, or an IPv6
// literal), an optional port, and no white space or control characters.
bool IsWebAddress(std::string_view a);

}  // namespace service
