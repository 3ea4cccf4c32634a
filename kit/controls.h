#pragma once
// The few control wrappers whose behaviour Pellora's windows rely on and Qt's
// widgets lack, the edge-lock layout and the fonts the layouts are drawn for.
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVariant>
#include <functional>
#include <vector>

namespace platform {

// "System" maps to DejaVu Sans, "monaco" to DejaVu Sans Mono; sizes are pixels,
// 0 meaning the platform's default size.
QFont SystemFont(int pixelSize = 0, bool bold = false, bool underline = false);
QFont MonacoFont(int pixelSize = 0);
constexpr int kSystemDefaultPixelSize = 13;
constexpr int kMonacoDefaultPixelSize = 12;

// Names a control, gives it the system font and its place in its window.
template <class T>
T* PlaceControl(T* control, const char* name, int left, int top, int width, int height) {
  control->setObjectName(QString::fromLatin1(name));
  control->setFont(SystemFont());
  control->setGeometry(left, top, width, height);
  return control;
}

// A label whose text keeps carriage returns, shown as line breaks.
class StaticText : public QLabel {
  Q_OBJECT
 public:
  explicit StaticText(QWidget* parent = nullptr);
  QString Text() const { return text_; }
  void SetText(const QString& text);

 private:
  QString text_;
};

// A pop-up menu: setting ListIndex always raises Change (also to the same or
// an out-of-range index, which clears the selection); a user's choice raises
// it too; filling or emptying the list raises nothing.
class PopupMenu : public QComboBox {
  Q_OBJECT
 public:
  explicit PopupMenu(QWidget* parent = nullptr);
  int ListIndex() const { return currentIndex(); }
  void SetListIndex(int index);
  int ListCount() const { return count(); }
  QString Text() const;  // the selected row's text, "" when none
  QString List(int row) const { return itemText(row); }
  void AddRow(const QString& text);
  void DeleteAllRows();
  QVariant RowTag(int row) const { return itemData(row); }
  void SetRowTag(int row, const QVariant& tag) { setItemData(row, tag); }

 signals:
  void Change();
};

// Pixel widths for a column-width list such as "40%,40%,20%": each entry a
// percentage of total or a plain pixel count; empty or unreadable entries
// give 0 (left to the list).
QList<int> ColumnPixelWidths(const QString& widths, int total);

// A list box with hidden columns (cells of every column are kept, only
// column 0 is shown unless ShowColumns says more) and a picture at the start
// of each row. CellClick is asked first on every click in a row; true skips
// the list's own handling.
class Listbox : public QTreeWidget {
  Q_OBJECT
 public:
  explicit Listbox(int columnCount = 2, QWidget* parent = nullptr);
  void AddRow(const QString& text);
  void DeleteAllRows();
  int ListCount() const { return topLevelItemCount(); }
  int ListIndex() const;
  void SetListIndex(int row);  // out of range clears the selection
  QString Cell(int row, int column) const;
  void SetCell(int row, int column, const QString& text);
  void SetRowPicture(int row, const QPixmap& picture);
  QPixmap RowPicture(int row) const;
  // Clicks a row as the user would, through CellClick (tests, keyboard).
  bool ClickRow(int row);

  // Shows the first headings.size() columns under a header with these
  // headings; the columns after them stay hidden.
  void ShowColumns(const QStringList& headings);
  QString Heading(int column) const;
  // Widths of the shown columns (see ColumnPixelWidths), kept in step when
  // the list changes size.
  void SetColumnWidths(const QString& widths);
  QString ColumnWidths() const { return widths_; }

  std::function<bool(int row, int column, int x, int y)> CellClick;

  // A list whose selected row stands for what the window acts on keeps it:
  // a click beside the rows or a Ctrl-click on the selected row leaves it
  // selected (only another row, or code, changes it).
  void SetKeepsSelection(bool keeps) { keepsSelection_ = keeps; }

 protected:
  bool viewportEvent(QEvent* event) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ApplyColumnWidths();
  QString widths_;
  bool keepsSelection_ = false;
};

// Pages numbered from 0; only code changes the page.
class PagePanel : public QStackedWidget {
  Q_OBJECT
 public:
  explicit PagePanel(int pageCount, QWidget* parent = nullptr);
  int Value() const { return currentIndex(); }
  void SetValue(int page) { setCurrentIndex(page); }
  QWidget* Page(int index) const { return widget(index); }
};

// A plain drawing surface with a backdrop picture drawn at its top-left.
class Canvas : public QWidget {
  Q_OBJECT
 public:
  explicit Canvas(QWidget* parent = nullptr);
  QPixmap Backdrop() const { return backdrop_; }
  void SetBackdrop(const QPixmap& picture);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap backdrop_;
};

// A small bevel button with an icon and no caption.
class BevelButton : public QToolButton {
  Q_OBJECT
 public:
  explicit BevelButton(QWidget* parent = nullptr);
  void SetIcon(const QPixmap& picture);
};

struct EdgeLocks {
  bool left = false, top = false, right = false, bottom = false;
};

// Moves and stretches controls by their edge locks when the window's content
// changes size. Rectangles are given in content coordinates also for controls
// that live inside another control (a page, the toolbar); add parents first.
class EdgeLockLayout {
 public:
  EdgeLockLayout(QWidget* content, QSize designSize) : content_(content), design_(designSize) {}
  void Add(QWidget* control, QRect designRect, EdgeLocks locks);
  void Apply(QSize contentSize);
  // The rectangle a control gets for a content size, in content coordinates.
  QRect RectFor(QWidget* control, QSize contentSize) const;

 private:
  struct Entry {
    QWidget* control;
    QRect design;
    EdgeLocks locks;
  };
  QWidget* content_;
  QSize design_;
  std::vector<Entry> entries_;
};

}  // namespace platform
