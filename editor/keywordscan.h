#pragma once
// The words of a line and which of them are keywords: the part of keyword
// colouring that needs no window, so a test or a fuzz target links it alone.
//
// A word is a run of the letters A to Z and a to z; every other character
// (letters beyond ASCII, digits, line ends) stands between words. A keyword
// matches a word ignoring letter case.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

class KeywordIndex {
 public:
  void Add(const QString& word);
  void Clear();
  // The entries in the order they were added.
  const QStringList& Words() const { return words_; }

  // Whether word equals an entry, ignoring letter case.
  bool Contains(QStringView word) const;

  // Calls found(start, length, keyword) for each word of line that starts
  // in [from, to), in order; a word is followed to its end even past to, and
  // one that began before from is taken from from on.
  template <class Found>
  void Scan(QStringView line, int from, int to, Found&& found) const;

  static bool IsWordLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

 private:
  void Rebuild() const;

  QStringList words_;
  // Lookup for ASCII lists: lower-cased entries by hash. A list with another
  // character or a very long entry is compared entry by entry.
  static constexpr std::size_t kMaxIndexed = 64;
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  mutable bool valid_ = false;
  mutable bool ascii_ = false;
  mutable std::size_t maxLength_ = 0;
  mutable std::uint64_t lengths_ = 0;  // bit n-1: an entry of n characters
  mutable std::uint32_t firsts_ = 0;   // bit c-'a': an entry starting with letter c
  mutable std::unordered_set<std::string, Hash, std::equal_to<>> index_;
};

template <class Found>
void KeywordIndex::Scan(QStringView line, int from, int to, Found&& found) const {
  if (!valid_) Rebuild();
  const char16_t* data = line.utf16();
  const int n = int(line.size());
  if (to > n) to = n;
  char lowered[kMaxIndexed];
  int k = from < 0 ? 0 : from;
  while (k < to) {
    if (!IsWordLetter(data[k])) {
      ++k;
      continue;
    }
    int m = k + 1;
    while (m < n && IsWordLetter(data[m])) ++m;
    const int length = m - k;
    bool keyword = false;
    if (ascii_) {
      // Words are ASCII: fold them into a small buffer and look them up.
      // Most fail on their length or first letter without a lookup.
      if (std::size_t(length) <= maxLength_ && ((lengths_ >> (length - 1)) & 1) &&
          ((firsts_ >> ((data[k] | 0x20) - u'a')) & 1)) {
        for (int i = 0; i < length; ++i) lowered[i] = char(data[k + i] | 0x20);
        keyword = index_.find(std::string_view(lowered, std::size_t(length))) != index_.end();
      }
    } else {
      keyword = Contains(line.mid(k, length));
    }
    found(k, length, keyword);
    // The character after a word is no letter.
    k = m + 1;
  }
}
