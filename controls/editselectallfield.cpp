/*
 * A QLineEdit that shows a four-item HCMenu on a right-click or on the keyboard's menu key, and
 * carries out the chosen edit. Open must run first to make H1. Every mouse press then goes through
 * MouseDown, which refreshes the items' enabled flags from the selection and the clipboard.
 * MouseDown opens the menu only when the event handler has set isCMMClick_ and menuPoint_.
 */
#include "controls/editselectallfield.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPointer>

#include "controls/conitem.h"
#include "controls/hcmenu.h"
#include "platform/errors.h"
#include "kit/menumanager.h"
#include "kit/windows.h"

namespace {

// Indices into H1's items, in the order Open adds them.
enum MenuItem { kCut = 0, kCopy = 1, kPaste = 2, kDelete = 3 };

ConItem& ItemOf(HCMenu& menu, std::size_t index) {
  if (index >= menu.Items.size() || !menu.Items[index])
    throw platform::RuntimeError("EditSelectAllField: missing menu item");
  return *menu.Items[index];
}

}  // namespace

EditSelectAllField::EditSelectAllField(QWidget* parent) : QLineEdit(parent) {}

EditSelectAllField::~EditSelectAllField() = default;

void EditSelectAllField::Open() {
  platform::Guard(QStringLiteral("error in open for EditSelectAllField"), [this] {
    auto menu = std::make_shared<HCMenu>();
    menu->FontSize = 10;
    menu->MousePlacement = 0;
    for (const char* text : {"Cut", "Copy", "Paste", "Delete"}) menu->AddItem(QString::fromLatin1(text));
    // H1 is replaced only after all four items exist.
    H1 = std::move(menu);
  });
}

bool EditSelectAllField::MouseDown(int, int) {
  // The menu runs its own selection loop, during which the field can be deleted. self then turns
  // null, and the chosen edit is skipped.
  QPointer<EditSelectAllField> self(this);
  platform::Guard(QStringLiteral("error in MouseDown for EditSelectAllField"), [this, &self] {
    // Held here too, so that the menu outlives a field destroyed while it is shown.
    const std::shared_ptr<HCMenu> menu = H1;
    if (!menu) throw platform::RuntimeError("EditSelectAllField: no contextual menu");
    const bool selection = !selectedText().isEmpty();
    ItemOf(*menu, kCut).Enabled = selection;
    ItemOf(*menu, kCopy).Enabled = selection;
    ItemOf(*menu, kDelete).Enabled = selection;
    ItemOf(*menu, kPaste).Enabled = platform::ClipboardTextAvailable();

    if (!isCMMClick_) return;
    HCMenu* chosen = menu->Open(menuPoint_.x(), menuPoint_.y());
    if (!chosen || !self) return;
    switch (chosen->SelectedItem) {
      case kCut:
        // Cut writes the selection to the clipboard, then inserting nothing removes it.
        platform::SetClipboardText(selectedText());
        insert(QString());
        break;
      case kCopy:
        copy();
        break;
      case kPaste:
        paste();
        break;
      case kDelete:
        // Only a selection is deleted, never the character after the cursor.
        if (hasSelectedText()) insert(QString());
        break;
      default:
        break;
    }
  });
  return false;
}

bool EditSelectAllField::_EditSelectAll_Action() {
  SelectAllText();
  return false;
}

void EditSelectAllField::SelectAllText() {
  platform::Guard(QStringLiteral("error in SelectAllText for EditSelectAllField"),
                  [this] { setSelection(0, int(text().size())); });
}

void EditSelectAllField::mousePressEvent(QMouseEvent* event) {
  QPointer<EditSelectAllField> self(this);
  isCMMClick_ = event->button() == Qt::RightButton;
  menuPoint_ = platform::MousePosition();
  const QPoint at = event->position().toPoint();
  MouseDown(at.x(), at.y());
  // A field destroyed while the menu was shown must not be touched, so the flag reset and the
  // default handling are skipped.
  if (!self) return;
  isCMMClick_ = false;
  QLineEdit::mousePressEvent(event);
}

void EditSelectAllField::contextMenuEvent(QContextMenuEvent* event) {
  // The event is accepted and never passed to QLineEdit, so QLineEdit's own context menu does not
  // appear.
  event->accept();
  // A contextual click has shown the menu on its mouse-down already; the
  // keyboard's menu key shows it at the text cursor.
  if (event->reason() == QContextMenuEvent::Mouse) return;
  QPointer<EditSelectAllField> self(this);
  isCMMClick_ = true;
  menuPoint_ = event->globalPos();
  MouseDown(event->pos().x(), event->pos().y());
  if (self) isCMMClick_ = false;
}
