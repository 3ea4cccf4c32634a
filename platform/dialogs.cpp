#include "platform/dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "platform/askingwindow.h"
#include "platform/override.h"

namespace platform {
namespace {

using BundleTest = std::function<bool(const FolderItem&)>;

// The outermost bundle that path is or lies in; nil when none. Links in the
// path are looked through as well, so a link to a bundle counts as one.
FolderItem OutermostBundle(const BundleTest& isBundle, const QString& path) {
  FolderItem outer;
  const QString cleaned = QDir::cleanPath(path);
  for (const QString& p : {cleaned, FolderItem(cleaned).CanonicalPath()}) {
    for (FolderItem f(p); !f.IsNil(); f = f.Parent())
      if (isBundle(f)) outer = f;
    if (!outer.IsNil()) return outer;
  }
  return outer;
}

// Draws bundles with a file's icon: they are chosen, not opened.
class BundlesAsItems : public QIdentityProxyModel {
 public:
  BundlesAsItems(BundleTest isBundle, QObject* parent) : QIdentityProxyModel(parent), isBundle_(std::move(isBundle)) {}
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DecorationRole && index.column() == 0) {
      const QString path = QIdentityProxyModel::data(index, QFileSystemModel::FilePathRole).toString();
      if (!path.isEmpty() && isBundle_(FolderItem(path))) return icons_.icon(QAbstractFileIconProvider::File);
    }
    return QIdentityProxyModel::data(index, role);
  }

 private:
  BundleTest isBundle_;
  QFileIconProvider icons_;
};

// A wrapped line across the dialog, between the file list and the name
// field, so that the field keeps the label every file dialog has and a long
// prompt leaves the "Look in:" path its room.
void PutPromptAboveName(QFileDialog* dialog, const QString& prompt) {
  auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  const int at = grid && name ? grid->indexOf(name) : -1;
  if (at < 0) {
    dialog->setLabelText(QFileDialog::FileName, prompt);
    return;
  }
  int nameRow = 0, column = 0, rows = 0, columns = 0;
  grid->getItemPosition(at, &nameRow, &column, &rows, &columns);
  // Everything from the name field's row down moves one row lower.
  struct Place {
    QLayoutItem* item;
    int row, column, rows, columns;
  };
  QList<Place> below;
  for (int i = grid->count() - 1; i >= 0; --i) {
    Place p{};
    grid->getItemPosition(i, &p.row, &p.column, &p.rows, &p.columns);
    if (p.row < nameRow) continue;
    p.item = grid->takeAt(i);
    below.append(p);
  }
  for (const Place& p : below) grid->addItem(p.item, p.row + 1, p.column, p.rows, p.columns);
  auto* label = new QLabel(prompt, dialog);
  label->setObjectName(QStringLiteral("promptLabel"));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  grid->addWidget(label, nameRow, 0, 1, grid->columnCount());
}

// Qt's save dialog, with bundles as items when the caller names them. The
// desktop's native dialog would open a bundle like any folder and has no
// place for a prompt, so Qt's own dialog is used for either.
class SaveDialog : public QFileDialog {
 public:
  SaveDialog(QWidget* parent, const SaveDialogOptions& options)
      : QFileDialog(parent, options.title, options.initialDirectory), isBundle_(options.isBundle) {
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // The field keeps the label every save dialog has; a prompt gets a line
    // of its own, so a long one leaves the "Look in:" path its room.
    if (!options.promptText.isEmpty() || isBundle_) setOption(QFileDialog::DontUseNativeDialog);
    if (!options.promptText.isEmpty()) PutPromptAboveName(this, options.promptText);
    if (isBundle_) {
      setProxyModel(new BundlesAsItems(isBundle_, this));
      // A double click, the sidebar, the look-in list or "up" all enter through here.
      connect(this, &QFileDialog::directoryEntered, this, [this](const QString& dir) { StepOutOfBundle(dir); });
      StepOutOfBundle(directory().absolutePath());
      // Return in the list would enter the bundle, and so step straight back out.
      for (const char* name : {"listView", "treeView"})
        if (auto* view = findChild<QAbstractItemView*>(QLatin1String(name))) view->installEventFilter(this);
    }
    selectFile(options.suggestedName);
  }

  // The path chosen; empty when cancelled.
  QString Chosen() const {
    if (!chosen_.isEmpty()) return chosen_;
    return selectedFiles().isEmpty() ? QString() : selectedFiles().first();
  }

  void accept() override {
    const QStringList files = selectedFiles();
    if (isBundle_ && !files.isEmpty()) {
      // Qt opens a chosen folder instead of returning it; a bundle, or a
      // folder inside one, is returned as it is, for the caller to refuse.
      const QString path = QDir::cleanPath(files.first());
      if (FolderItem(path).Directory() && !OutermostBundle(isBundle_, path).IsNil()) {
        chosen_ = path;
        QDialog::accept();
        return;
      }
    }
    QFileDialog::accept();
  }

 protected:
  // Return on a bundle in the list chooses it, as the action button does.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      auto* view = qobject_cast<QAbstractItemView*>(watched);
      if (view && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // The highlighted entry; stepping out of a bundle selects it without
        // making it the current one.
        QModelIndex entry = view->currentIndex();
        if (view->selectionModel() && view->selectionModel()->hasSelection())
          entry = view->selectionModel()->selectedRows().value(0, entry);
        const QString path = entry.data(QFileSystemModel::FilePathRole).toString();
        if (!path.isEmpty() && isBundle_(FolderItem(path))) {
          StepOutOfBundle(path);
          accept();
          return true;
        }
      }
    }
    return QFileDialog::eventFilter(watched, event);
  }

 private:
  // Shows the folder holding the bundle that dir is or lies in, with the
  // bundle selected.
  void StepOutOfBundle(const QString& dir) {
    const FolderItem bundle = OutermostBundle(isBundle_, dir);
    if (bundle.IsNil()) return;
    const FolderItem parent = bundle.Parent();
    if (parent.IsNil()) return;
    setDirectory(parent.AbsolutePath());
    selectFile(bundle.Name());
    // Qt leaves a selected folder's name out of the name field; a bundle is
    // an item, so its name goes there as a file's would.
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(bundle.Name());
  }

  BundleTest isBundle_;
  QString chosen_;
};

class QtDialogs : public DialogProvider {
 public:
  FolderItem SelectFolder(const QString& prompt) override {
    // The prompt is the title: without one Qt would call it "Find Directory".
    QFileDialog dialog(AskingWindow(), prompt.isEmpty() ? QStringLiteral("Choose a Folder") : prompt);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return FolderItem();
    return FolderItem(dialog.selectedFiles().first());
  }
  FolderItem OpenFile(const OpenDialogOptions& options) override {
    QFileDialog dialog(AskingWindow(), options.title, options.initialDirectory);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // As in the save dialogs: "Look in:" keeps its label, and a prompt gets
    // a line of its own above the name field.
    if (!options.promptText.isEmpty()) {
      dialog.setOption(QFileDialog::DontUseNativeDialog);
      PutPromptAboveName(&dialog, options.promptText);
    }
    if (!options.nameFilters.isEmpty()) dialog.setNameFilters(options.nameFilters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return FolderItem();
    return FolderItem(dialog.selectedFiles().first());
  }
  FolderItem SaveFile(const SaveDialogOptions& options) override {
    SaveDialog dialog(AskingWindow(), options);
    if (dialog.exec() != QDialog::Accepted) return FolderItem();
    const QString chosen = dialog.Chosen();
    return chosen.isEmpty() ? FolderItem() : FolderItem(chosen);
  }
  QColor ChooseColor(const QString& title, const QColor& initial) override {
    return QColorDialog::getColor(initial, AskingWindow(), title);
  }
};

}  // namespace

DialogProvider& CurrentDialogs() {
  static QtDialogs real;
  if (DialogProvider* replacement = Override<DialogProvider>::Current()) return *replacement;
  return real;
}

FolderItem SelectFolder(const QString& prompt) { return CurrentDialogs().SelectFolder(prompt); }
FolderItem ShowOpenDialog(const OpenDialogOptions& options) { return CurrentDialogs().OpenFile(options); }
FolderItem ShowSaveDialog(const SaveDialogOptions& options) { return CurrentDialogs().SaveFile(options); }
QColor SelectColor(const QString& title, const QColor& initial) { return CurrentDialogs().ChooseColor(title, initial); }

}  // namespace platform
