/*
 * Wraps Qt widgets into the controls the windows are built from, and supplies the layout that
 * keeps them placed when the window is resized. Most wrappers hold state Qt does not keep: the
 * label's unconverted text, the list box's column-width string and keep-selection flag, and the
 * canvas backdrop. The list box sends each left click to its CellClick callback before its own
 * selection handling runs. It recomputes column widths from the stored string whenever it resizes
 * or shows headings. EdgeLockLayout places each registered control by shifting or stretching its
 * design rectangle by how far the content size differs from the design size.
 */
#include "kit/controls.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

#include "platform/messages.h"

namespace platform {

// A pixel size of zero or below takes the default size, so callers pass 0 for the platform
// default.
QFont SystemFont(int pixelSize, bool bold, bool underline) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(pixelSize > 0 ? pixelSize : kSystemDefaultPixelSize);
  f.setBold(bold);
  f.setUnderline(underline);
  return f;
}

// The monospace style hint lets Qt's font matching fall back to another fixed-pitch family if the
// named one is absent.
QFont MonacoFont(int pixelSize) {
  QFont f(QStringLiteral("DejaVu Sans Mono"));
  f.setStyleHint(QFont::Monospace);
  f.setPixelSize(pixelSize > 0 ? pixelSize : kMonacoDefaultPixelSize);
  return f;
}

StaticText::StaticText(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// Text() returns the string stored here, so reading the text back never sees the label's converted
// display form.
void StaticText::SetText(const QString& text) {
  text_ = text;
  setText(DisplayText(text));
}

PopupMenu::PopupMenu(QWidget* parent) : QComboBox(parent) {
  // activated fires only for a user's choice, not for setCurrentIndex; code-driven changes raise
  // Change in SetListIndex instead.
  connect(this, &QComboBox::activated, this, [this](int) { emit Change(); });
}

void PopupMenu::SetListIndex(int index) {
  {
    // The blocker also blocks Change itself, so it lives in an inner scope and is released before
    // the emit; an index such as 5 on a three-row menu becomes -1.
    const QSignalBlocker block(this);
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
  }
  emit Change();
}

QString PopupMenu::Text() const { return currentIndex() < 0 ? QString() : currentText(); }

void PopupMenu::AddRow(const QString& text) {
  const QSignalBlocker block(this);
  // Remembered so that a menu with nothing selected still has nothing selected after the add.
  const int before = currentIndex();
  addItem(text);
  // QComboBox selects the first row it is given; a pop-up selects nothing by itself.
  if (before < 0) setCurrentIndex(-1);
}

void PopupMenu::DeleteAllRows() {
  const QSignalBlocker block(this);
  clear();
}

// Columns after 0 are hidden from the start, so their cells hold data per row until ShowColumns
// reveals them.
Listbox::Listbox(int columnCount, QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(columnCount);
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (int c = 1; c < columnCount; ++c) setColumnHidden(c, true);
  header()->setStretchLastSection(true);
  setIconSize(QSize(16, 16));
}

void Listbox::AddRow(const QString& text) {
  // Creating the item with the tree as parent appends it as the last top-level row.
  auto* item = new QTreeWidgetItem(this);
  item->setText(0, text);
}

void Listbox::DeleteAllRows() { clear(); }

int Listbox::ListIndex() const {
  const QList<QTreeWidgetItem*> sel = selectedItems();
  return sel.isEmpty() ? -1 : indexOfTopLevelItem(sel.first());
}

// Both the current item and the selection are set so keyboard focus and selection agree; an
// out-of-range row clears both.
void Listbox::SetListIndex(int row) {
  if (row >= 0 && row < topLevelItemCount()) {
    setCurrentItem(topLevelItem(row));
    topLevelItem(row)->setSelected(true);
  } else {
    clearSelection();
    setCurrentItem(nullptr);
  }
}

// A missing row gives an empty string here, and the setters below ignore a missing row.
QString Listbox::Cell(int row, int column) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item ? item->text(column) : QString();
}

void Listbox::SetCell(int row, int column, const QString& text) {
  if (QTreeWidgetItem* item = topLevelItem(row)) item->setText(column, text);
}

void Listbox::SetRowPicture(int row, const QPixmap& picture) {
  if (QTreeWidgetItem* item = topLevelItem(row)) item->setIcon(0, QIcon(picture));
}

QPixmap Listbox::RowPicture(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  // The icon is rendered at 16 by 16, the icon size set in the constructor.
  return item ? item->icon(0).pixmap(16, 16) : QPixmap();
}

bool Listbox::ClickRow(int row) {
  // The click is reported at column 0 and offset 0,0, as if at the row's top-left corner; with no
  // callback, or one that returns false, the row is selected.
  const bool handled = CellClick ? CellClick(row, 0, 0, 0) : false;
  if (!handled) SetListIndex(row);
  return handled;
}

// Example with total 500: "40%, 100, x, -5" gives 200, 100, 0, 0. Percentages truncate, so 33.3%
// of 100 is 33. A blank string gives an empty list.
QList<int> ColumnPixelWidths(const QString& widths, int total) {
  QList<int> out;
  if (widths.trimmed().isEmpty()) return out;
  for (QString entry : widths.split(u',')) {
    entry = entry.trimmed();
    bool ok = false;
    int pixels = 0;
    if (entry.endsWith(u'%')) {
      const double percent = entry.chopped(1).trimmed().toDouble(&ok);
      if (ok && percent > 0) pixels = int(total * percent / 100.0);
    } else {
      const int n = entry.toInt(&ok);
      if (ok && n > 0) pixels = n;
    }
    out << pixels;
  }
  return out;
}

void Listbox::ShowColumns(const QStringList& headings) {
  // Columns grow to fit the headings but never shrink, so stored cells in later columns survive.
  if (headings.size() > columnCount()) setColumnCount(int(headings.size()));
  setHeaderLabels(headings);
  for (int c = 0; c < columnCount(); ++c) setColumnHidden(c, c >= headings.size());
  setHeaderHidden(false);
  // Section moving is off so a shown column's position stays equal to the column number used by
  // Cell.
  header()->setSectionsMovable(false);
  ApplyColumnWidths();
}

QString Listbox::Heading(int column) const { return headerItem() ? headerItem()->text(column) : QString(); }

void Listbox::SetColumnWidths(const QString& widths) {
  // The string is kept rather than the pixels so percentages can be recomputed against each new
  // viewport width.
  widths_ = widths;
  ApplyColumnWidths();
}

void Listbox::ApplyColumnWidths() {
  if (widths_.isEmpty()) return;
  const QList<int> pixels = ColumnPixelWidths(widths_, viewport()->width());
  // Entries of 0 leave that column's width alone, and entries beyond the column count are ignored.
  for (int c = 0; c < pixels.size() && c < columnCount(); ++c)
    if (pixels.at(c) > 0) setColumnWidth(c, pixels.at(c));
}

void Listbox::resizeEvent(QResizeEvent* event) {
  // The base handler runs first so the viewport already has its new width when widths are
  // recomputed.
  QTreeWidget::resizeEvent(event);
  ApplyColumnWidths();
}

QItemSelectionModel::SelectionFlags Listbox::selectionCommand(const QModelIndex& index, const QEvent* event) const {
  const QItemSelectionModel::SelectionFlags command = QTreeWidget::selectionCommand(index, event);
  // Qt's normal command is used when keeping is off or nothing is selected yet.
  if (!keepsSelection_ || selectedItems().isEmpty()) return command;
  // Only a row that is not selected yet may take the selection.
  if (!index.isValid() || (command & QItemSelectionModel::Deselect)) return QItemSelectionModel::NoUpdate;
  return command;
}

bool Listbox::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    auto* me = static_cast<QMouseEvent*>(event);
    const QModelIndex index = indexAt(me->position().toPoint());
    // Only left-button presses and double-clicks on a cell reach CellClick, with x and y relative
    // to the cell's top-left.
    if (index.isValid() && me->button() == Qt::LeftButton && CellClick) {
      const QRect r = visualRect(index);
      const QPoint p = me->position().toPoint();
      if (CellClick(index.row(), index.column(), p.x() - r.left(), p.y() - r.top())) {
        // Returning true stops the event here, so the list neither selects the row nor starts a
        // drag.
        event->accept();
        return true;
      }
    }
  }
  return QTreeWidget::viewportEvent(event);
}

PagePanel::PagePanel(int pageCount, QWidget* parent) : QStackedWidget(parent) {
  for (int i = 0; i < pageCount; ++i) {
    auto* page = new QWidget(this);
    // Pages are named page0, page1 and so on.
    page->setObjectName(QStringLiteral("page%1").arg(i));
    addWidget(page);
  }
}

Canvas::Canvas(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void Canvas::SetBackdrop(const QPixmap& picture) {
  backdrop_ = picture;
  update();
}

void Canvas::paintEvent(QPaintEvent*) {
  // Nothing is painted without a backdrop, so the widget shows its parent's background.
  if (backdrop_.isNull()) return;
  QPainter p(this);
  // In bands of fewer than 96 rows: Qt blends a taller picture on a pool of
  // threads, and starting that pool costs more than the blend itself (the
  // logo on the welcome page is the first picture the main window shows).
  // Each band blends the same pixels as one call would.
  constexpr int kBandRows = 64;
  for (int top = 0; top < backdrop_.height(); top += kBandRows)
    p.drawPixmap(QPoint(0, top), backdrop_, QRect(0, top, backdrop_.width(), kBandRows));
}

BevelButton::BevelButton(QWidget* parent) : QToolButton(parent) {
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setFocusPolicy(Qt::NoFocus);
}

void BevelButton::SetIcon(const QPixmap& picture) {
  setIcon(QIcon(picture));
  setIconSize(QSize(22, 22));
}

void EdgeLockLayout::Add(QWidget* control, QRect designRect, EdgeLocks locks) {
  // Entries are applied in this order, and Apply maps through a parent's current geometry, so a
  // parent must be added before its children.
  entries_.push_back({control, designRect, locks});
}

// Example with design 400x300 and size 500x350: dw is 100 and dh is 50. Left and right locks widen
// by 100, a right lock alone moves right by 100, and a left lock alone or no lock keeps the
// rectangle. The vertical locks work the same way with dh.
QRect EdgeLockLayout::RectFor(QWidget* control, QSize size) const {
  for (const Entry& e : entries_) {
    if (e.control != control) continue;
    const int dw = size.width() - design_.width();
    const int dh = size.height() - design_.height();
    QRect r = e.design;
    if (e.locks.right && e.locks.left) r.setWidth(r.width() + dw);
    else if (e.locks.right) r.moveLeft(r.left() + dw);
    if (e.locks.bottom && e.locks.top) r.setHeight(r.height() + dh);
    else if (e.locks.bottom) r.moveTop(r.top() + dh);
    return r;
  }
  // A control that was never added keeps its present geometry.
  return control->geometry();
}

void EdgeLockLayout::Apply(QSize size) {
  for (const Entry& e : entries_) {
    QRect r = RectFor(e.control, size);
    QWidget* parent = e.control->parentWidget();
    // setGeometry is relative to the parent, so a control inside a page or toolbar has its
    // content-coordinate rectangle moved by the parent's offset within the content.
    if (parent && parent != content_) r.translate(-parent->mapTo(content_, QPoint(0, 0)));
    e.control->setGeometry(r);
  }
}

}  // namespace platform
