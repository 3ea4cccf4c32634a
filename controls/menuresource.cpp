/*
 * Parses "MENU" resource bytes into records and follows submenu items to read whole trees.
 * ReadMenuTree runs one TreeReader. Its Read fetches and parses a resource, then recurses using
 * each submenu item's mark as the next resource ID.
 */
#include "controls/menuresource.h"

namespace menuresource {

namespace {

constexpr std::size_t kTitleOffset = 14;
constexpr std::size_t kItemFixedBytes = 5;  // length byte, icon, key, mark, style

int Byte(std::string_view data, std::size_t at) { return static_cast<unsigned char>(data[at]); }

struct TreeReader {
  const ResourceFetch& fetch;
  // An ID met again on the current branch is a cycle, and it fails the whole read.
  std::vector<int> path;  // resource IDs being read, outermost first
  int menus = 0;

  // false: the tree is not to be read at all.
  bool Read(int id, MenuRecord& out) {
    if (static_cast<int>(path.size()) >= kMaxDepth) return false;
    for (int open : path)
      if (open == id) return false;
    // Counts every resource fetched in the tree, not only those on one branch, so a wide fan is
    // limited too.
    if (++menus > kMaxMenus) return false;
    std::optional<MenuRecord> record = ParseMenuResource(fetch(id));
    if (!record) return false;
    path.push_back(id);
    for (ItemRecord& item : record->items) {
      if (!item.IsSubmenu()) continue;
      item.submenu = std::make_unique<MenuRecord>();
      if (!Read(item.mark, *item.submenu)) return false;
    }
    path.pop_back();
    out = std::move(*record);
    return true;
  }
};

}  // namespace

std::optional<MenuRecord> ParseMenuResource(std::string_view data) {
  MenuRecord record;
  if (data.empty()) return record;
  record.found = true;
  // Byte 14 holds the title's length, so the data must be longer than 14 bytes. A title length of
  // 3 then needs at least 18 bytes.
  if (data.size() <= kTitleOffset) return std::nullopt;
  const std::size_t titleLength = Byte(data, kTitleOffset);
  std::size_t pos = kTitleOffset + 1 + titleLength;
  if (pos > data.size()) return std::nullopt;
  record.title = std::string(data.substr(kTitleOffset + 1, titleLength));

  // An item needs at least six bytes left. So a single trailing zero byte ends the loop: with pos
  // at the last byte, pos + 5 is not below the size.
  while (pos + kItemFixedBytes < data.size()) {
    const std::size_t length = Byte(data, pos);
    if (pos + length + kItemFixedBytes > data.size()) return std::nullopt;
    ItemRecord item;
    item.text = std::string(data.substr(pos + 1, length));
    item.iconNumber = Byte(data, pos + 1 + length);
    item.key = Byte(data, pos + 2 + length);
    item.mark = Byte(data, pos + 3 + length);
    item.style = Byte(data, pos + 4 + length);
    record.items.push_back(std::move(item));
    pos += length + kItemFixedBytes;
  }
  return record;
}

std::optional<MenuRecord> ReadMenuTree(int id, const ResourceFetch& fetch) {
  TreeReader reader{fetch, {}, 0};
  MenuRecord root;
  if (!reader.Read(id, root)) return std::nullopt;
  return root;
}

}  // namespace menuresource
