/*
 * Turns a plain-text offers file of "tag: value" lines into the update reply. LoadOffers checks
 * that the path is a regular file of at most 1 MiB and reads it whole; ParseOffers checks UTF-8,
 * control characters, known tags and duplicates line by line, then checks versions with
 * IsStrictVersion and addresses with IsWebAddress. Indented lines extend the value of the tag
 * above. The reply, one <tag>value</tag> line per entry of kReplyTags, is built only when every
 * needed value is present; otherwise error names the line or the tag.
 */
#include "online/service/offers.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

#include "online/protocol.h"
#include "online/service/formdecode.h"

namespace service {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The byte goes to tolower as unsigned char, since a negative char other than EOF is undefined
// there.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Newlines never reach here, as the lines are already split on them.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Reads one to nine digits at s[i].
bool Number(std::string_view s, size_t& i) {
  size_t start = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  // An empty run or a run of ten or more digits fails; i is moved past the digits either way.
  return i > start && i - start <= 9;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  // prefix must be given in lower case, as only s is lowered.
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[i]) != prefix[i]) return false;
  return true;
}

bool IsAddressTag(std::string_view tag) {
  return tag == "Mac" || tag == "OSX" || tag == "URL" || tag == "beta URL" || tag == "beta Mac" ||
         tag == "beta OSX";
}

}  // namespace

bool IsStrictVersion(std::string_view v) {
  size_t i = 0;
  // Three dot-separated numbers, e.g. "3.1.0"; the suffix after them is optional.
  for (int field = 0; field < 3; ++field) {
    if (field > 0) {
      if (i >= v.size() || v[i] != '.') return false;
      ++i;
    }
    if (!Number(v, i)) return false;
  }
  if (i == v.size()) return true;
  while (i < v.size() && v[i] == ' ') ++i;
  std::string_view rest = v.substr(i);
  if (StartsWithNoCase(rest, "alpha")) i += 5;
  else if (StartsWithNoCase(rest, "beta")) i += 4;
  else return false;
  while (i < v.size() && v[i] == ' ') ++i;
  return Number(v, i) && i == v.size();
}

bool IsWebAddress(std::string_view a) {
  size_t i;
  if (StartsWithNoCase(a, "http://")) i = 7;
  else if (StartsWithNoCase(a, "https://")) i = 8;
  else return false;
  // Any blank, control character or DEL anywhere in the address refuses it.
  for (char c : a)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  // The authority runs up to the first '/', '?' or '#', or to the end.
  size_t end = a.find_first_of("/?#", i);
  std::string_view authority = a.substr(i, end == std::string_view::npos ? a.npos : end - i);
  if (authority.find('@') != std::string_view::npos) return false;  // no user names in offered links
  std::string_view host = authority, port;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    // close == 1 is the empty "[]".
    if (close == std::string_view::npos || close == 1) return false;
    // Only hex digits, ':' and '.' may stand inside the brackets; the brackets stay part of host.
    for (char c : authority.substr(1, close - 1))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    host = authority.substr(0, close + 1);
    port = authority.substr(close + 1);
    // After ']' only a ':' and a port may follow.
    if (!port.empty() && port.front() != ':') return false;
  } else {
    // The first ':' starts the port, so an unbracketed IPv6 address is refused, either by an empty
    // host or by a port that is not all digits.
    size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon);
    }
    if (host.empty()) return false;
    for (char c : host)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  }
  if (!port.empty()) {
    // Drops the ':'; "host:" with nothing after it is refused, and the port must be one to five
    // digits.
    port.remove_prefix(1);
    if (port.empty() || port.size() > 5) return false;
    for (char c : port)
      if (!IsDigit(c)) return false;
  }
  return true;
}

OffersResult ParseOffers(std::string_view text) {
  OffersResult result;
  std::array<std::string, protocol::kReplyTags.size()> values;
  // Used to find repeated tags and to give the later checks the line of their tag.
  std::array<int, protocol::kReplyTags.size()> tagLine{};  // 0: not given
  // Comment and blank lines leave it unchanged, so a continuation after a comment still extends
  // the tag above it.
  int current = -1;  // index of the tag that a continuation line extends
  int lineNo = 0;
  // Prefixes the current lineNo, which is 0 for a tag that was never given.
  auto fail = [&](const std::string& why) {
    result.error = "line " + std::to_string(lineNo) + ": " + why;
    return result;
  };
  if (!IsValidUtf8(text)) {
    result.error = "the file is not UTF-8 text";
    return result;
  }
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    ++lineNo;
    // CRLF files are read the same as LF files.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (char c : line)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return fail("control character");
    // A blank line is skipped before the indentation test, so it never counts as a continuation;
    // '#' starts a comment only in the first column.
    if (Trim(line).empty() || line.front() == '#') continue;
    if (line.front() == ' ' || line.front() == '\t') {
      if (current < 0) return fail("continuation line without a tag above it");
      std::string& v = values[current];
      // Continuation lines are trimmed and joined with '\n', e.g. "changes: A" then "  B" gives
      // "A\nB".
      v += '\n';
      v += Trim(line);
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return fail("expected \"tag: value\"");
    std::string_view tag = Trim(line.substr(0, colon));
    auto it = std::find(protocol::kReplyTags.begin(), protocol::kReplyTags.end(), tag);
    if (it == protocol::kReplyTags.end()) return fail("unknown tag \"" + std::string(tag) + "\"");
    current = static_cast<int>(it - protocol::kReplyTags.begin());
    // A repeated tag is refused even when its first value was empty.
    if (tagLine[current]) return fail("tag \"" + std::string(tag) + "\" given twice");
    tagLine[current] = lineNo;
    // Only the first ':' splits, so an address value keeps its own colons.
    values[current] = std::string(Trim(line.substr(colon + 1)));
  }
  for (size_t k = 0; k < values.size(); ++k) {
    std::string_view tag = protocol::kReplyTags[k];
    const std::string& v = values[k];
    lineNo = tagLine[k];
    // A '<' or '>' in a value would break the <tag>value</tag> framing of the reply.
    if (v.find_first_of("<>") != std::string::npos) return fail("\"" + std::string(tag) + "\" holds < or >");
    // Empty values pass both checks; whether a value is needed is decided below.
    if ((tag == "version" || tag == "beta version") && !v.empty() && !IsStrictVersion(v))
      return fail("\"" + std::string(tag) + "\" is not a version like 3.0.0 or 3.1.0 beta 2: \"" + v + "\"");
    if (IsAddressTag(tag) && !v.empty() && !IsWebAddress(v))
      return fail("\"" + std::string(tag) + "\" is not an http or https address with a host: \"" + v + "\"");
  }
  // A file written in place may be read half-written (on SIGHUP): every
  // value the update window shows or opens must be there, or the file is
  // refused and the offers in use stay. "Mac" is never needed, as the
  // client takes "OSX" in its place; the beta channel is optional, but once
  // it names a version it needs its own address, download and notes.
  auto missing = [&](std::string_view tag) {
    // Each tag passed in is one of kReplyTags, so it is always found here.
    auto it = std::find(protocol::kReplyTags.begin(), protocol::kReplyTags.end(), tag);
    return values[static_cast<size_t>(it - protocol::kReplyTags.begin())].empty();
  };
  std::vector<std::string_view> needed = {"version", "URL", "OSX", "changes"};
  if (!missing("beta version")) needed.insert(needed.end(), {"beta URL", "beta OSX", "beta changes"});
  for (std::string_view tag : needed)
    if (missing(tag)) {
      result.error = "\"" + std::string(tag) + "\" is missing or empty";
      return result;
    }
  // Every tag is written, an empty one as e.g. "<Mac></Mac>"; version "3.0.0" gives
  // "<version>3.0.0</version>".
  for (size_t k = 0; k < values.size(); ++k) {
    result.offers.reply += '<';
    result.offers.reply += protocol::kReplyTags[k];
    result.offers.reply += '>';
    result.offers.reply += values[k];
    result.offers.reply += "</";
    result.offers.reply += protocol::kReplyTags[k];
    result.offers.reply += ">\n";
  }
  result.ok = true;
  return result;
}

OffersResult LoadOffers(const std::string& path) {
  OffersResult result;
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file passes.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    result.error = "offers file " + path + ": not a readable regular file";
    return result;
  }
  // Checked before reading, so an oversized file is never loaded.
  if (st.st_size > 1024 * 1024) {
    result.error = "offers file " + path + ": larger than 1 MiB";
    return result;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // Catches a file that stat found but that could not be opened or read: in then fails without
  // reaching end of file.
  if (!in && !in.eof()) {
    result.error = "offers file " + path + ": cannot be read";
    return result;
  }
  result = ParseOffers(text.str());
  // Puts the path in front of the parser's "line N: ..." message.
  if (!result.ok) result.error = "offers file " + path + ", " + result.error;
  return result;
}

}  // namespace service
