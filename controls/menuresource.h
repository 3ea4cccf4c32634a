#pragma once
// Reader of "MENU" resources: a title and a list of items, where an item can
// name another "MENU" resource as its submenu. Kept free of Qt so that it can
// be fuzzed on its own.
//
// Layout (integers big-endian, a string is one length byte n then n bytes):
//   0..13   menu ID, width, height, definition procedure, filler, enable
//           flags (not read)
//   14      title string
//   then    items: text string, icon number, key equivalent (27 marks a
//           submenu item), mark character (for a submenu item: the
//           submenu's resource ID), style; an item is read while at least
//           six bytes remain, so the terminating zero byte ends the walk.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace menuresource {

constexpr int kSubmenuKey = 27;
// A tree deeper than this, or with more menus than this in all, is not read:
// resources can refer to each other in chains and fans that would otherwise
// grow without bound.
constexpr int kMaxDepth = 16;
constexpr int kMaxMenus = 256;

struct MenuRecord;

struct ItemRecord {
  std::string text;  // bytes as stored (UTF-8)
  int iconNumber = 0;
  int key = 0;
  int mark = 0;
  int style = 0;
  bool IsSubmenu() const { return key == kSubmenuKey; }
  // For a submenu item after ReadMenuTree: the submenu (empty items when its
  // resource is missing).
  std::unique_ptr<MenuRecord> submenu;
};

struct MenuRecord {
  bool found = false;  // false: there was no such resource
  std::string title;
  std::vector<ItemRecord> items;
};

// One resource's bytes. nullopt when they do not hold a whole header, title
// and items (every read is bounded by the data's length). Empty data is a
// missing resource: a record with found false.
std::optional<MenuRecord> ParseMenuResource(std::string_view data);

// Gives the bytes of "MENU" resource id, empty when there is none.
using ResourceFetch = std::function<std::string(int id)>;

// Reads resource id and, through the submenu items, every submenu resource.
// nullopt when any resource of the tree is malformed, when a submenu leads
// back to a resource already being read, or when the tree is deeper than
// kMaxDepth or holds more than kMaxMenus menus. A missing root gives a record
// with found false; a missing submenu gives an empty submenu.
std::optional<MenuRecord> ReadMenuTree(int id, const ResourceFetch& fetch);

}  // namespace menuresource
