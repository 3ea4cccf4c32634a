// Fuzzes the "MENU" resource reader. The input is a small resource store:
// records of a one-byte resource ID, a two-byte big-endian length and that
// many bytes; the first record's ID is the menu read. The whole input is also
// read as one resource.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "controls/menuresource.h"

namespace {

int Depth(const menuresource::MenuRecord& menu, int& menus) {
  ++menus;
  int deepest = 0;
  for (const menuresource::ItemRecord& item : menu.items) {
    if (item.submenu) {
      const int d = Depth(*item.submenu, menus);
      if (d > deepest) deepest = d;
    }
  }
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)menuresource::ParseMenuResource(input);

  std::map<int, std::string> store;
  int root = -1;
  size_t pos = 0;
  while (pos + 3 <= size) {
    const int id = data[pos];
    const size_t length = (size_t(data[pos + 1]) << 8) | data[pos + 2];
    pos += 3;
    const size_t available = size - pos < length ? size - pos : length;
    store[id] = std::string(input.substr(pos, available));
    if (root < 0) root = id;
    pos += available;
  }
  if (root < 0) return 0;

  const auto fetch = [&store](int id) {
    auto it = store.find(id);
    return it == store.end() ? std::string() : it->second;
  };
  const auto tree = menuresource::ReadMenuTree(root, fetch);
  if (tree) {
    int menus = 0;
    // The tree's bounds must hold for every tree that is read.
    if (Depth(*tree, menus) > menuresource::kMaxDepth || menus > menuresource::kMaxMenus) __builtin_trap();
  }
  return 0;
}
