/*
 * Decodes form bodies in two layers: DecodeForm splits the body on '&' and each pair on '=', and
 * DecodePart percent-decodes each piece, refuses NUL, and hands the bytes to IsValidUtf8, which
 * checks them against the well-formed UTF-8 byte ranges. Form::Find scans the pairs in order and
 * returns the first match.
 */
#include "online/service/formdecode.h"

namespace service {

const std::string* Form::Find(std::string_view name) const {
  for (const auto& [n, v] : pairs)
    if (n == name) return &v;
  return nullptr;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes one name or value; false on a broken escape, NUL or bad
// UTF-8.
bool DecodePart(std::string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // An escape needs two characters after '%': for "%4" at the end, i + 2 equals the size, so
      // it fails, while "%41" passes this test.
      if (i + 2 >= in.size()) return false;
      int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  // Checked after decoding so that a literal NUL and "%00" are both refused.
  if (out.find('\0') != std::string::npos) return false;
  return IsValidUtf8(out);
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size(), i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
    // 0xC0 and 0xC1 are not accepted as leads, as they could only begin overlong two-byte forms;
    // 0xF5 and above and stray continuation bytes fall to the final else.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;       // overlong
      else if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;       // overlong
      else if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    // Enough bytes must remain for the whole sequence before any continuation byte is read.
    if (n - i < len) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (size_t k = 2; k < len; ++k)
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
    i += len;
  }
  return true;
}

std::optional<Form> DecodeForm(std::string_view body) {
  Form form;
  std::string name, value;
  size_t pos = 0;
  // The <= lets an empty body or a trailing '&' yield one last empty pair, which is skipped; pos
  // then passes the size and the loop ends.
  while (pos <= body.size()) {
    size_t amp = body.find('&', pos);
    if (amp == std::string_view::npos) amp = body.size();
    std::string_view pair = body.substr(pos, amp - pos);
    pos = amp + 1;
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string_view rawName = pair.substr(0, eq);
    // Only the first '=' splits, so "a=b=c" gives the value "b=c".
    std::string_view rawValue = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    if (!DecodePart(rawName, name) || !DecodePart(rawValue, value)) return std::nullopt;
    form.pairs.emplace_back(name, value);
  }
  return form;
}

}  // namespace service
