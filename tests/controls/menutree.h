#pragma once
// Test helpers: menu trees written as text, and a look at a tree's state.
//
//   "Cut|Copy~|Paste!|More{Alpha|Beta}"
// is a menu of four items: "Copy" hidden (~), "Paste" disabled (!), "More"
// with a submenu of two items.
#include <QString>
#include <QStringList>
#include <memory>

#include "controls/conitem.h"
#include "controls/hcmenu.h"

namespace menutree {

inline void ParseItems(HCMenu& menu, const QString& s, int& pos) {
  while (pos < s.size() && s[pos] != u'}') {
    QString text;
    while (pos < s.size() && !QStringLiteral("|{}~!").contains(s[pos])) text += s[pos++];
    auto item = std::make_shared<ConItem>(text);
    for (; pos < s.size() && (s[pos] == u'~' || s[pos] == u'!'); ++pos) {
      if (s[pos] == u'~') item->Visible = false;
      else item->Enabled = false;
    }
    if (pos < s.size() && s[pos] == u'{') {
      ++pos;
      item->Hierarchical = true;
      item->HierMenu = std::make_shared<HCMenu>();
      ParseItems(*item->HierMenu, s, pos);
      ++pos;  // '}'
    }
    menu.Items.push_back(item);
    if (pos < s.size() && s[pos] == u'|') ++pos;
  }
}

inline std::unique_ptr<HCMenu> Make(const QString& text) {
  auto root = std::make_unique<HCMenu>();
  int pos = 0;
  ParseItems(*root, text, pos);
  return root;
}

// The menu reached from root by item indexes ("" root, "1" the submenu of
// item 1, "1.0" the submenu of that submenu's item 0); nullptr when none.
inline HCMenu* At(HCMenu& root, const QString& path) {
  HCMenu* m = &root;
  if (path.isEmpty()) return m;
  for (const QString& part : path.split(u'.')) {
    const int i = part.toInt();
    if (i < 0 || std::size_t(i) >= m->Items.size() || !m->Items[std::size_t(i)]->HierMenu) return nullptr;
    m = m->Items[std::size_t(i)]->HierMenu.get();
  }
  return m;
}

// Every menu of the tree, root first, depth first.
inline void Collect(HCMenu& menu, QList<HCMenu*>& out) {
  out.append(&menu);
  for (const auto& item : menu.Items)
    if (item && item->HierMenu && !out.contains(item->HierMenu.get())) Collect(*item->HierMenu, out);
}

// "" when every menu of the tree is idle (no platform menu, ID 1000, empty
// HArray), else a description of the first that is not.
inline QString NotIdle(HCMenu& root) {
  QList<HCMenu*> all;
  Collect(root, all);
  for (HCMenu* m : all) {
    if (m->MenuNum != 0 || m->LastMenu != 1000 || !m->HArray.empty())
      return QStringLiteral("menu %1: MenuNum %2, LastMenu %3, HArray %4")
          .arg(all.indexOf(m))
          .arg(m->MenuNum)
          .arg(m->LastMenu)
          .arg(m->HArray.size());
  }
  return QString();
}

}  // namespace menutree
