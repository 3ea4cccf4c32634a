/*
 * Keeps the one application-state object in a file-local pointer, which the constructor sets and
 * the destructor clears only while it still points at that object. Menu handlers are stored as
 * name and function pairs and looked up in the order they were added.
 */
#include "shell/appstate.h"

#include "platform/text.h"

Q_LOGGING_CATEGORY(lcStartup, kStartupCategory, QtInfoMsg)

namespace {
AppState* g_state = nullptr;
}

AppState::AppState() { g_state = this; }

AppState::~AppState() {
  if (g_state == this) g_state = nullptr;
}

AppState* AppState::Instance() { return g_state; }

void AppState::EnableMenuItems() {}

void AppState::ProcessDrop(const platform::FolderItem&) {}

void AppState::_AddMenuHandler(const QString& name, std::function<bool()> handler) {
  handlers_.append({name, std::move(handler)});
}

std::function<bool()> AppState::MenuHandler(const QString& name) const {
  // A name bound twice resolves to the first binding added.
  for (const auto& h : handlers_)
    if (platform::TextEquals(h.first, name)) return h.second;
  return {};
}

void TraceStartup(const QString& step) { qCDebug(lcStartup).noquote() << step; }
