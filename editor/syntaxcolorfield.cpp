#include "editor/syntaxcolorfield.h"

#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPaintEvent>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "kit/keys.h"
#include "platform/text.h"

namespace {

// One character of a text as a string, without copying it.
QString CharView(const QChar& c) { return QString::fromRawData(&c, 1); }

// Lines longer than this are coloured around the part that is shown (and the
// caret), give or take kWindowMargin characters: every coloured run splits
// the line's layout, and a long line is laid out whole at every keystroke.
constexpr int kLongBlock = 4096;
constexpr int kWindowMargin = 1024;

// How long the window may wait for the paint that ends the busy cursor; a
// focused field paints sooner, at the caret's next blink.
constexpr int kBusyFallbackMs = 1000;

// A change of the text that reaches over more lines than this leaves them to
// be coloured as they are shown.
constexpr int kEagerLines = 64;

// The part of a long line that carries colours, in positions of the line.
struct ColouredWindow : QTextBlockUserData {
  int wantFrom = 0, wantTo = 0;  // the part asked for
  int from = 0, to = 0;          // the part coloured
};

bool SameRanges(const QList<QTextLayout::FormatRange>& a, const QList<QTextLayout::FormatRange>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a[i].start != b[i].start || a[i].length != b[i].length || a[i].format != b[i].format) return false;
  return true;
}

}  // namespace

// The field's document layout: every line passes through blockBoundingRect
// before it is laid out (to be painted, to place the caret, to size the
// scroll bar), which is where a line not yet coloured is coloured.
class ColouringLayout : public QPlainTextDocumentLayout {
 public:
  ColouringLayout(QTextDocument* document, SyntaxColorField* field)
      : QPlainTextDocumentLayout(document), field_(field) {}

  QRectF blockBoundingRect(const QTextBlock& block) const override {
    // A long line about to be laid out from nothing: the user waits, and sees so.
    if (field_ && block.isValid() && block.length() - 1 > SyntaxColorField::kBusyLine && block.layout() &&
        block.layout()->lineCount() == 0)
      field_->StayBusyUntilPainted();
    if (field_ && block.isValid() && block.userState() != field_->generation_) field_->LineLaidOut(block);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
  }

  // New formats are a change of the document that must be passed on at
  // once, or it would widen the next edit's change to reach this line. A
  // line coloured just before it is laid out needs nothing from it: its
  // lines are gone and it is laid out next.
  void PassOnQuietly(int position, int length) {
    if (changing_ > 0) return;  // taken in by the change under way
    quietFrom_ = position;
    quietLength_ = length;
    document()->markContentsDirty(position, length);
    quietFrom_ = -1;
  }

  SyntaxColorField* field_;

 protected:
  void documentChanged(int from, int charsRemoved, int charsAdded) override {
    if (from == quietFrom_ && charsRemoved == quietLength_ && charsAdded == quietLength_) return;
    ++changing_;
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    --changing_;
  }

 private:
  int changing_ = 0;
  int quietFrom_ = -1, quietLength_ = 0;
};

SyntaxColorField::SyntaxColorField(QWidget* parent) : QPlainTextEdit(parent) {
  // A document of its own, to colour lines as they are laid out.
  auto* own = new QTextDocument(this);
  layout_ = new ColouringLayout(own, this);
  own->setDocumentLayout(layout_);
  setDocument(own);
  connect(document(), &QTextDocument::contentsChange, this,
          [this](int from, int removed, int added) { ContentsChanged(from, removed, added); });
  connect(this, &QPlainTextEdit::textChanged, this, [this] { TextChange(); });
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { SelectionMoved(); });
  connect(this, &QPlainTextEdit::selectionChanged, this, [this] { SelectionMoved(); });
  busyFallback_ = new QTimer(this);
  busyFallback_->setSingleShot(true);
  connect(busyFallback_, &QTimer::timeout, this, [this] { EndBusy(); });
}

SyntaxColorField::~SyntaxColorField() {
  // The document outlives this part of the object; nothing may call back into it.
  layout_->field_ = nullptr;
  disconnect(document(), nullptr, this, nullptr);
  disconnect(this, nullptr, this, nullptr);
}

// ---- Events ----

void SyntaxColorField::Open() {
  setNormalTextColor(QColor(0, 0, 0));
  setKeywordColor(QColor(0, 0, 255));
  setCommentColor(QColor(127, 0, 0));
  setStringColor(QColor(127, 127, 127));
  if (OnOpen) OnOpen();
}

void SyntaxColorField::TextChange() {
  textLength = Len();
  // The lines the change touched have been coloured already.
  changedByKeyDown = false;
}

bool SyntaxColorField::KeyDown(const QString& key) {
  if (OnKeyDown && OnKeyDown(key)) return true;
  const int code = platform::Asc(key);
  if (code < 28 || code > 31) changedByKeyDown = true;
  return false;
}

void SyntaxColorField::SelChange() {
  lastSelStart = currentSelStart;
  currentSelStart = SelStart();
  if (OnSelChange) OnSelChange();
}

void SyntaxColorField::keyPressEvent(QKeyEvent* event) {
  // Shortcuts of the Edit menu and other Control-key commands are commands,
  // not typed keys.
  const bool command = platform::IsCommandKeyPress(*event);
  const QString key = platform::KeyDownText(*event);
  if (!command && !key.isEmpty() && KeyDown(key)) {
    event->accept();
    return;
  }
  KeepLineLaidOut(textCursor().block());
  if (KeyMeetsLongLine(*event)) StayBusyUntilPainted();
  QPlainTextEdit::keyPressEvent(event);
  // The wait for the paint starts now that the key's own work is done.
  if (busy_) busyFallback_->start(kBusyFallbackMs);
}

bool SyntaxColorField::KeyMeetsLongLine(const QKeyEvent& event) const {
  const auto isLong = [](const QTextBlock& block) { return block.isValid() && block.length() - 1 > kBusyLine; };
  const QTextBlock caret = textCursor().block();
  if (isLong(caret)) return true;
  // The lines a move brings into view: a page from where it lands.
  const int page = std::max(1, viewport()->height() / std::max(1, fontMetrics().height())) + 1;
  QTextBlock from;
  int step = 0;
  if (event.matches(QKeySequence::MoveToStartOfDocument) || event.matches(QKeySequence::SelectStartOfDocument)) {
    from = document()->firstBlock();
    step = 1;
  } else if (event.matches(QKeySequence::MoveToEndOfDocument) || event.matches(QKeySequence::SelectEndOfDocument)) {
    from = document()->lastBlock();
    step = -1;
  } else if (event.matches(QKeySequence::MoveToNextLine) || event.matches(QKeySequence::SelectNextLine) ||
             event.matches(QKeySequence::MoveToNextPage) || event.matches(QKeySequence::SelectNextPage)) {
    from = caret.next();
    step = 1;
  } else if (event.matches(QKeySequence::MoveToPreviousLine) || event.matches(QKeySequence::SelectPreviousLine) ||
             event.matches(QKeySequence::MoveToPreviousPage) || event.matches(QKeySequence::SelectPreviousPage)) {
    from = caret.previous();
    step = -1;
  }
  for (int i = 0; step != 0 && from.isValid() && i < 2 * page; ++i, from = step > 0 ? from.next() : from.previous())
    if (isLong(from)) return true;
  return false;
}

void SyntaxColorField::StayBusyUntilPainted() {
  if (!busy_) busy_ = std::make_unique<platform::BusyCursor>();
  // Asked for outside a paint: only a paint that begins later shows the result.
  if (!painting_) ++busyAsked_;
  // A hidden field paints nothing: the cursor goes as soon as the window waits.
  busyFallback_->start(isVisible() ? kBusyFallbackMs : 0);
}

void SyntaxColorField::EndBusy() {
  busyFallback_->stop();
  busy_.reset();
}

void SyntaxColorField::KeepLineLaidOut(const QTextBlock& block) {
  // A long line's layout keeps what it worked out (character classes, shaped
  // text) while the line is shown: a key relays the line out once, then
  // places the caret, scrolls to it and paints, and each would otherwise
  // analyse and shape the whole line again from nothing, as would every
  // blink of the caret.
  QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
  if (!layout || block.length() - 1 <= kLongBlock || layout->cacheEnabled()) return;
  layout->setCacheEnabled(true);
  keptBlocks_.append(block.blockNumber());
}

void SyntaxColorField::KeepShownLinesLaidOut() {
  QList<int> shown;
  const int viewHeight = viewport()->height();
  const QPointF offset = contentOffset();
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    if (blockBoundingGeometry(block).translated(offset).top() > viewHeight) break;
    if (block.isVisible() && block.length() - 1 > kLongBlock) shown.append(block.blockNumber());
  }
  const QTextBlock caretBlock = textCursor().block();
  if (caretBlock.length() - 1 > kLongBlock) shown.append(caretBlock.blockNumber());
  const QList<int> kept = std::exchange(keptBlocks_, {});
  for (const int number : kept) {
    if (shown.contains(number)) keptBlocks_.append(number);
    else ReleaseLaidOutLine(document()->findBlockByNumber(number));
  }
  for (const int number : shown) KeepLineLaidOut(document()->findBlockByNumber(number));
}

void SyntaxColorField::ReleaseLaidOutLine(const QTextBlock& block) {
  // A line no longer shown lets that data go: it weighs many times the
  // line's text. A layout that keeps nothing lets it go at the end of a
  // drawing, so drawing none of its lines lets it go now.
  QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
  if (!layout || !layout->cacheEnabled()) return;
  layout->setCacheEnabled(false);
  QImage nowhere(1, 1, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&nowhere);
  layout->draw(&painter, QPointF(), {}, QRectF(0, -2, 1, 1));
}

bool SyntaxColorField::canInsertFromMimeData(const QMimeData* source) const {
  return source && source->hasText() && !source->text().isEmpty();
}

void SyntaxColorField::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText() || isReadOnly()) return;
  const QString text = source->text();
  if (text.isEmpty()) return;
  QTextCursor cursor = textCursor();
  cursor.insertText(text);
  setTextCursor(cursor);
  ensureCursorVisible();
}

// ---- Keyword list and classes of characters ----

void SyntaxColorField::addKeyword(const QString& word) {
  keywords_.Add(word);
  stale_ = true;
}

void SyntaxColorField::ResetKeywords() {
  keywords_.Clear();
  stale_ = true;
}

bool SyntaxColorField::isLetter(const QString& text) const {
  const int code = platform::Asc(text);
  return (code >= 65 && code <= 90) || (code >= 97 && code <= 122);
}

bool SyntaxColorField::isDelimiter(const QString& text) const {
  const int code = platform::Asc(text);
  return code <= 47 || (code >= 58 && code <= 64) || (code >= 91 && code <= 96) ||
         (code >= 123 && code <= 126);
}

bool SyntaxColorField::isKeyword(const QString& word) const { return keywords_.Contains(word); }

// ---- Colours ----

void SyntaxColorField::setStringColor(const QColor& color) { stringColor_ = color; }
void SyntaxColorField::setCommentColor(const QColor& color) { commentColor_ = color; }

void SyntaxColorField::setKeywordColor(const QColor& color) {
  if (color == keywordColor_) return;
  keywordColor_ = color;
  stale_ = true;
}

void SyntaxColorField::setNormalTextColor(const QColor& color) {
  if (color == normalTextColor_) return;
  normalTextColor_ = color;
  stale_ = true;
}

// ---- Colouring ----

bool SyntaxColorField::ColourBlock(QTextBlock block, int wantFrom, int wantTo, int position, bool quiet) {
  QTextLayout* layout = block.layout();
  if (!layout) return false;
  if (position < 0) position = block.position();
  block.setUserState(generation_);
  // In a pass over the whole text, the line is read in place from the
  // document's text taken once.
  const QString text = wholeText_ ? QString::fromRawData(wholeText_ + position, block.length() - 1) : block.text();
  const int n = int(text.size());
  int from = 0, to = n;
  if (n > kLongBlock) {
    if (!block.userData()) {
      // The line's first colouring. It is laid out before it is painted, and
      // colouring more of it then would lay it all out again: colour as much
      // on either side of the caret as the view can show.
      const int fits = FitsInView(text, std::clamp(wantTo, 0, n));
      wantFrom = std::max(wantFrom - fits, 0);
      wantTo = std::min(wantTo + fits, n);
    }
    from = std::clamp(wantFrom - kWindowMargin, 0, n);
    to = std::clamp(wantTo + kWindowMargin, 0, n);
    // Whole runs only.
    while (from > 0 && isLetter(CharView(text.at(from - 1)))) --from;
    while (to < n && isLetter(CharView(text.at(to)))) ++to;
    auto* window = new ColouredWindow;
    window->wantFrom = wantFrom;
    window->wantTo = wantTo;
    window->from = from;
    window->to = to;
    block.setUserData(window);
  } else if (block.userData()) {
    block.setUserData(nullptr);
  }

  inPass_ = true;
  passText_ = &text;
  passStart_ = position;
  passLength_ = n;
  if (!batch_) passPlainColor_ = palette().color(QPalette::Text);
  passRanges_.clear();
  if (OwnWordRules()) {
    ScanOwnRules(text, from, to);
  } else {
    int k = from;
    while (k < to) {
      if (!isLetter(CharView(text.at(k)))) {
        ++k;
        continue;
      }
      int m = k + 1;
      while (m < n && isLetter(CharView(text.at(m)))) ++m;
      colorizeWord(passStart_ + k, m - k);
      k = m + 1;
    }
  }
  passText_ = nullptr;
  inPass_ = false;

  if (SameRanges(layout->formats(), passRanges_)) return false;
  const bool laidOut = !quiet && n > kLongBlock && layout->lineCount() > 0;
  const QRectF bounds = laidOut ? layout->boundingRect() : QRectF();
  layout->setFormats(passRanges_);
  if (laidOut) {
    // New formats drop the lines. The document's layout first asks for the
    // line's old bounds, which would lay the whole line out only to be laid
    // out again with the new formats; one stand-in line, of one character,
    // that ends where the old lines ended, answers that instead.
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setNumColumns(1, bounds.width());
    line.setPosition(QPointF(bounds.left(), bounds.bottom() - line.height()));
    layout->endLayout();
  }
  if (!passRanges_.isEmpty()) AdoptFormats(layout->formats());
  if (quiet) return true;
  if (batch_) {
    // One mark for the whole pass: marking a single line lays it out at once.
    if (dirtyFrom_ < 0) dirtyFrom_ = position;
    dirtyTo_ = position + block.length();
  } else {
    document()->markContentsDirty(position, block.length());
  }
  return true;
}

const QTextCharFormat& SyntaxColorField::FormatFor(const QColor& color) {
  for (FormatSlot& slot : formats_)
    if (slot.color == color) return slot.format;
  // Two colours are in use at a time; the older slot makes room.
  FormatSlot& slot = formats_[nextFormatSlot_];
  nextFormatSlot_ ^= 1;
  slot.color = color;
  slot.format = QTextCharFormat();
  slot.format.setForeground(color);
  slot.adopted = false;
  return slot.format;
}

void SyntaxColorField::AdoptFormats(const QList<QTextLayout::FormatRange>& stored) {
  // The layout keeps the document's shared copy of each format. Using that
  // copy from now on makes comparing and storing formats a pointer check.
  for (FormatSlot& slot : formats_) {
    if (slot.adopted || !slot.color.isValid()) continue;
    for (const QTextLayout::FormatRange& r : stored) {
      if (r.format.foreground().color() == slot.color && r.format == slot.format) {
        slot.format = r.format;
        slot.adopted = true;
        break;
      }
    }
  }
}

void SyntaxColorField::BeginBatch() {
  batch_ = true;
  dirtyFrom_ = dirtyTo_ = -1;
  passPlainColor_ = palette().color(QPalette::Text);
}

void SyntaxColorField::EndBatch() {
  batch_ = false;
  if (dirtyFrom_ >= 0) document()->markContentsDirty(dirtyFrom_, dirtyTo_ - dirtyFrom_);
  dirtyFrom_ = dirtyTo_ = -1;
}

bool SyntaxColorField::OwnWordRules() const {
  // A subclass may redefine what a letter, a keyword or colouring a word is;
  // then every word goes through those. This field's own rules have a
  // scanner that needs no call, copy or allocation per word.
  return typeid(*this) == typeid(SyntaxColorField);
}

void SyntaxColorField::ScanOwnRules(const QString& text, int from, int to) {
  const QColor& plain = passNormalColor_;
  const bool plainNeedsRange = plain != passPlainColor_;
  const bool keywordNeedsRange = passKeywordColor_ != passPlainColor_;
  // Copies, so that the two slots stay put while ranges are added.
  const QTextCharFormat keywordFormat = keywordNeedsRange ? FormatFor(passKeywordColor_) : QTextCharFormat();
  const QTextCharFormat plainFormat = plainNeedsRange ? FormatFor(plain) : QTextCharFormat();
  passKeywords_->Scan(text, from, to, [&](int start, int length, bool keyword) {
    if (keyword ? keywordNeedsRange : plainNeedsRange)
      passRanges_.append({start, length, keyword ? keywordFormat : plainFormat});
  });
}

std::pair<int, int> SyntaxColorField::WantedPart(const QTextBlock& block, int caret, int position) const {
  const auto* window = static_cast<const ColouredWindow*>(block.userData());
  const int local = caret - (position < 0 ? block.position() : position);
  if (local >= 0 && local < block.length()) {
    // Typing near the part shown keeps that part coloured with it.
    if (window && local >= window->wantFrom - kWindowMargin && local <= window->wantTo + kWindowMargin)
      return {std::min(local, window->wantFrom), std::max(local, window->wantTo)};
    return {local, local};
  }
  if (window) return {window->wantFrom, window->wantTo};
  return {0, 0};
}

void SyntaxColorField::UseRules(bool current) {
  passKeywords_ = current ? &keywords_ : &appliedKeywords_;
  passKeywordColor_ = current ? keywordColor_ : appliedKeywordColor_;
  passNormalColor_ = current ? normalTextColor_ : appliedNormalColor_;
}

void SyntaxColorField::ApplyRules() {
  stale_ = false;
  appliedKeywords_ = keywords_;
  appliedKeywordColor_ = keywordColor_;
  appliedNormalColor_ = normalTextColor_;
  ++generation_;
  // Lines shown now take the new colours at the next paint.
  viewport()->update();
}

void SyntaxColorField::LineLaidOut(const QTextBlock& block) {
  // Not inside a colouring: a subclass's word rules may move the caret.
  if (inPass_ || batch_) return;
  UseRules(false);
  const int position = block.position();
  const auto [from, to] = WantedPart(block, textCursor().position(), position);
  if (ColourBlock(block, from, to, position, true)) layout_->PassOnQuietly(position, block.length());
}

void SyntaxColorField::EnsureColoured(int start, int length) {
  const int n = Len();
  start = std::clamp(start, 0, n);
  const int end = std::clamp(start + std::max(length, 0), start, n);
  UseRules(false);
  ColourLines(document()->findBlock(start), document()->findBlock(end), true);
}

void SyntaxColorField::ColourLines(QTextBlock block, const QTextBlock& last, bool onlyStale) {
  const int caret = textCursor().position();
  BeginBatch();
  int position = block.position();
  for (; block.isValid(); block = block.next()) {
    if (!onlyStale || block.userState() != generation_) {
      const auto [from, to] = WantedPart(block, caret, position);
      ColourBlock(block, from, to, position);
    }
    position += block.length();
    if (block == last) break;
  }
  EndBatch();
}

void SyntaxColorField::ColourAll() {
  ApplyRules();
  UseRules(true);
  const int caret = textCursor().position();
  BeginBatch();
  const QString whole = document()->toRawText();
  wholeText_ = whole.constData();
  // Lines follow each other: their positions add up without asking the document.
  int position = 0;
  for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
    const auto [from, to] = WantedPart(block, caret, position);
    ColourBlock(block, from, to, position);
    position += block.length();
  }
  wholeText_ = nullptr;
  EndBatch();
}

void SyntaxColorField::ColourShownPart() {
  // Long lines carry colours only around what was shown before; follow the
  // view. The shown part is read from the lines the layout has made already:
  // asking for the character at a point would lay a long line out again.
  const int viewHeight = viewport()->height();
  const QPointF offset = contentOffset();
  UseRules(false);
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    if (!block.isVisible()) continue;
    const QRectF box = blockBoundingGeometry(block).translated(offset);
    if (box.top() > viewHeight) break;
    if (block.length() - 1 <= kLongBlock) continue;
    const auto [from, to] = ShownPart(block, box.top());
    const auto* window = static_cast<const ColouredWindow*>(block.userData());
    if (window && window->from <= from && to <= window->to) continue;
    ColourBlock(block, from, to);
  }
}

std::pair<int, int> SyntaxColorField::ShownPart(const QTextBlock& block, qreal top) const {
  const QTextLayout* layout = block.layout();
  const int n = block.length() - 1;
  if (!layout || layout->lineCount() == 0) return {0, std::min(n, kWindowMargin)};
  const int lines = layout->lineCount();
  const qreal viewHeight = viewport()->height();
  // Lines lie top to bottom: find the first that reaches into the view.
  int lo = 0, hi = lines;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const QTextLine line = layout->lineAt(mid);
    if (top + line.y() + line.height() <= 0) lo = mid + 1;
    else hi = mid;
  }
  const int firstLine = std::min(lo, lines - 1);
  int lastLine = firstLine;
  while (lastLine + 1 < lines && top + layout->lineAt(lastLine + 1).y() < viewHeight) ++lastLine;
  const QTextLine first = layout->lineAt(firstLine), last = layout->lineAt(lastLine);
  int from = first.textStart();
  int to = last.textStart() + last.textLength();
  if (lineWrapMode() == QPlainTextEdit::NoWrap && firstLine == lastLine) {
    // One unwrapped line: of it, what the horizontal scroll shows.
    const qreal left = horizontalScrollBar()->value();
    from = std::max(from, first.xToCursor(left));
    to = std::min(to, first.xToCursor(left + viewport()->width()));
  }
  return {std::clamp(from, 0, n), std::clamp(to, 0, n)};
}

int SyntaxColorField::FitsInView(const QString& text, int from) const {
  // An upper bound: the characters' advances fill whole rows of the view's
  // width, where wrapping would leave the end of a row empty.
  const QFontMetricsF metrics(document()->defaultFont());
  const qreal rows =
      lineWrapMode() == QPlainTextEdit::NoWrap ? 1 : std::ceil(viewport()->height() / metrics.lineSpacing());
  const qreal room = rows * viewport()->width();
  qreal used = 0;
  for (int i = from; i < text.size(); ++i) {
    used += metrics.horizontalAdvance(text.at(i));
    if (used > room) return i + 1 - from;
  }
  return int(text.size()) - from;
}

void SyntaxColorField::paintEvent(QPaintEvent* event) {
  const int asked = busyAsked_;
  painting_ = true;
  ColourShownPart();
  KeepShownLinesLaidOut();
  QPlainTextEdit::paintEvent(event);
  painting_ = false;
  // The window puts what was painted on the screen once this returns; what
  // was asked for since then waits for a paint of its own.
  if (busy_)
    QTimer::singleShot(0, this, [this, asked] {
      if (busyAsked_ == asked) EndBusy();
    });
}

bool SyntaxColorField::InPass(int start, int length) const {
  return inPass_ && start >= passStart_ && start + length <= passStart_ + passLength_;
}

void SyntaxColorField::colorizeWord(int start, int length) {
  if (length <= 0) return;
  // Inside a pass the line's text is at hand: look at the run without copying.
  const QString word = InPass(start, length)
                           ? QString::fromRawData(passText_->constData() + (start - passStart_), length)
                           : TextRange(start, length);
  Paint(start, length, isKeyword(word) ? keywordColor_ : normalTextColor_);
}

void SyntaxColorField::Paint(int start, int length, const QColor& color) {
  if (!InPass(start, length)) {
    PaintOutsidePass(start, length, color);
    return;
  }
  // A run in the field's own text colour needs no range of its own: it shows
  // that colour already, and fewer ranges keep long lines quick to lay out.
  if (color == passPlainColor_) return;
  passRanges_.append({start - passStart_, length, FormatFor(color)});
}

void SyntaxColorField::PaintOutsidePass(int start, int length, const QColor& color) {
  const int end = std::min(start + length, Len());
  start = std::max(start, 0);
  // The run's line takes its own colours first, or they would paint over
  // this one once it is shown (inside a colouring, the caller's lines are
  // its own business).
  if (!inPass_ && !batch_) EnsureColoured(start, end - start);
  for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
       block = block.next()) {
    QTextLayout* layout = block.layout();
    if (!layout) continue;
    const int from = std::max(start - block.position(), 0);
    const int to = std::min(end - block.position(), block.length() - 1);
    if (to <= from) continue;
    QList<QTextLayout::FormatRange> kept;
    for (const QTextLayout::FormatRange& r : layout->formats()) {
      const int rEnd = r.start + r.length;
      if (rEnd <= from || r.start >= to) {
        kept.append(r);
        continue;
      }
      if (r.start < from) kept.append({r.start, from - r.start, r.format});
      if (rEnd > to) kept.append({to, rEnd - to, r.format});
    }
    if (color != palette().color(QPalette::Text)) {
      QTextCharFormat format;
      format.setForeground(color);
      kept.append({from, to - from, format});
    }
    std::sort(kept.begin(), kept.end(),
              [](const QTextLayout::FormatRange& a, const QTextLayout::FormatRange& b) { return a.start < b.start; });
    layout->setFormats(kept);
    document()->markContentsDirty(block.position(), block.length());
  }
}

void SyntaxColorField::RecolourBlocks(int start, int length) {
  UseRules(true);
  ColourLines(document()->findBlock(std::max(start, 0)), document()->findBlock(std::max(start + length - 1, 0)),
              false);
}

void SyntaxColorField::colorizeArea(int start, int length) {
  // Widen to the delimiters around the range, as the word bounds are.
  int b = start;
  while (b >= 1 && !isDelimiter(CharAt(b - 1))) --b;
  const int s = b;
  int areaLength = length + (start - s);
  const int n = Len();
  for (int e = start + length; e <= n; ++e) {
    if (isDelimiter(CharAt(e))) {
      areaLength = e - s;
      break;
    }
  }
  if (areaLength <= 0) return;
  // Every letter run lies inside one line; recolouring the lines that meet
  // the area colours each run in it.
  if (s == 0 && areaLength >= n) ColourAll();
  else RecolourBlocks(s, areaLength);
}

void SyntaxColorField::ColorizeAll() { colorizeArea(0, Len()); }

void SyntaxColorField::ColorizeFirstPage() {
  const int n = Len();
  colorizeArea(0, n > 2500 ? 2500 : n);
}

void SyntaxColorField::ColorizeSection(int start, int length) { colorizeArea(start, length); }

void SyntaxColorField::ContentsChanged(int from, int charsRemoved, int charsAdded) {
  // When the list or the colours changed since the last change, every line
  // takes them as it is next shown.
  if (stale_) ApplyRules();
  const QTextBlock reached = document()->findBlock(from + charsAdded + (charsRemoved > 0 ? 1 : 0));
  const QTextBlock last = reached.isValid() ? reached : document()->lastBlock();
  const QTextBlock first = document()->findBlock(from);
  // A change of many lines (a text set or pasted) colours them as they are
  // shown; an edit of a few colours them now.
  if (last.blockNumber() - first.blockNumber() >= kEagerLines) {
    ++generation_;
    viewport()->update();
    return;
  }
  UseRules(false);
  ColourLines(first, last, false);
}

// ---- Selection ----

void SyntaxColorField::setSelection(int start, int length) {
  ignore = true;
  SetSelStart(start);
  SetSelLength(length);
  ignore = false;
}

void SyntaxColorField::SelectionMoved() {
  const int start = SelStart(), length = SelLength();
  if (start == seenStart_ && length == seenLength_) return;
  seenStart_ = start;
  seenLength_ = length;
  if (ignore) return;
  SelChange();
}

// ---- Text and selection ----

QString SyntaxColorField::Text() const {
  // toPlainText would turn a no-break space into a space; the raw text keeps
  // every character and marks line ends with the paragraph separator.
  QString text = document()->toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  return text;
}

void SyntaxColorField::SetText(const QString& text) {
  setPlainText(text);
  // Much text, or a long line, is laid out and drawn only at the next paint.
  bool longLine = false;
  if (text.size() > kBusyLine) {
    qsizetype start = 0;
    while (!longLine && start <= text.size()) {
      qsizetype end = text.indexOf(u'\n', start);
      if (end < 0) end = text.size();
      longLine = end - start > kBusyLine;
      start = end + 1;
    }
  }
  if (text.size() > kBusyText || longLine) StayBusyUntilPainted();
}

int SyntaxColorField::Len() const { return document()->characterCount() - 1; }

QString SyntaxColorField::CharAt(int position) const {
  if (position < 0 || position >= Len()) return QString();
  const QChar c = document()->characterAt(position);
  if (c == QChar::ParagraphSeparator) return QStringLiteral("\n");
  return QString(c);
}

QString SyntaxColorField::TextRange(int start, int length) const {
  QTextCursor cursor(document());
  cursor.setPosition(std::clamp(start, 0, Len()));
  cursor.setPosition(std::clamp(start + length, 0, Len()), QTextCursor::KeepAnchor);
  QString text = cursor.selectedText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  return text;
}

int SyntaxColorField::SelStart() const { return textCursor().selectionStart(); }

int SyntaxColorField::SelLength() const {
  const QTextCursor c = textCursor();
  return c.selectionEnd() - c.selectionStart();
}

void SyntaxColorField::SetSelStart(int start) {
  QTextCursor c = textCursor();
  c.setPosition(std::clamp(start, 0, Len()));
  setTextCursor(c);
}

void SyntaxColorField::SetSelLength(int length) {
  const int start = SelStart();
  QTextCursor c = textCursor();
  c.setPosition(start);
  c.setPosition(std::clamp(start + std::max(length, 0), 0, Len()), QTextCursor::KeepAnchor);
  setTextCursor(c);
}

QString SyntaxColorField::SelText() const {
  QString text = textCursor().selectedText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  return text;
}

void SyntaxColorField::SetSelText(const QString& text) {
  QTextCursor c = textCursor();
  c.insertText(text);
  setTextCursor(c);
}
