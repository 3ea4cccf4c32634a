#include "editor/keywordscan.h"

#include <algorithm>

void KeywordIndex::Add(const QString& word) {
  words_.append(word);
  valid_ = false;
}

void KeywordIndex::Clear() {
  words_.clear();
  valid_ = false;
}

void KeywordIndex::Rebuild() const {
  index_.clear();
  maxLength_ = 0;
  lengths_ = 0;
  firsts_ = 0;
  ascii_ = true;
  for (const QString& entry : words_) {
    std::string lowered;
    for (const QChar c : entry) {
      if (c.unicode() > 127) {
        ascii_ = false;
        break;
      }
      lowered += char(c.unicode() >= 'A' && c.unicode() <= 'Z' ? c.unicode() + 32 : c.unicode());
    }
    if (!ascii_) break;
    maxLength_ = std::max(maxLength_, lowered.size());
    if (!lowered.empty() && lowered.size() <= kMaxIndexed) lengths_ |= std::uint64_t(1) << (lowered.size() - 1);
    if (!lowered.empty() && lowered[0] >= 'a' && lowered[0] <= 'z') firsts_ |= std::uint32_t(1) << (lowered[0] - 'a');
    index_.insert(std::move(lowered));
  }
  // Entries longer than the scanner's buffer are looked up word by word.
  if (ascii_ && maxLength_ > kMaxIndexed) ascii_ = false;
  valid_ = true;
}

bool KeywordIndex::Contains(QStringView word) const {
  if (!valid_) Rebuild();
  if (ascii_) {
    // For ASCII on both sides the one text comparison is ASCII case folding,
    // so a hash lookup gives the same answer as comparing entry by entry.
    if (std::size_t(word.size()) > maxLength_) return false;
    std::string lowered;
    lowered.reserve(std::size_t(word.size()));
    bool ascii = true;
    for (const QChar c : word) {
      if (c.unicode() > 127) {
        ascii = false;
        break;
      }
      lowered += char(c.unicode() >= 'A' && c.unicode() <= 'Z' ? c.unicode() + 32 : c.unicode());
    }
    if (ascii) return index_.find(std::string_view(lowered)) != index_.end();
  }
  // The same comparison as the rest of the program's text matching.
  for (const QString& entry : words_)
    if (word.compare(entry, Qt::CaseInsensitive) == 0) return true;
  return false;
}
