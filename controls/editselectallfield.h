#pragma once
// One-line edit field with a Cut/Copy/Paste/Delete contextual menu and the
// Edit menu's Select All.
#include <QLineEdit>
#include <QPoint>
#include <QString>
#include <memory>

class HCMenu;

class EditSelectAllField : public QLineEdit {
  Q_OBJECT
 public:
  explicit EditSelectAllField(QWidget* parent = nullptr);
  ~EditSelectAllField() override;

  QString Text() const { return text(); }
  void SetText(const QString& t) { setText(t); }
  QString SelText() const { return selectedText(); }
  int SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }
  int SelLength() const { return hasSelectedText() ? int(selectedText().size()) : 0; }

  // The contextual menu: 0 "Cut", 1 "Copy", 2 "Paste", 3 "Delete". Made by Open.
  std::shared_ptr<HCMenu> H1;

  // Runs on every mouse-down: refreshes the items' enabled flags and, on a
  // contextual click, shows H1 at the pointer and performs the choice.
  // x and y (the click point) are not used. Always false, so the field
  // handles the click as usual.
  bool MouseDown(int x, int y);
  void Open();
  bool _EditSelectAll_Action();
  void SelectAllText();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool isCMMClick_ = false;  // the current mouse-down asks for the contextual menu
  QPoint menuPoint_;         // where it opens, in global coordinates
};
