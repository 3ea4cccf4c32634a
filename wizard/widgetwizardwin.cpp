/*
 * Lays out the wizard window as a panel of pages of controls. A list of bindings keeps those
 * controls in step with a WizardModel, each binding joining a control to one QString field of the
 * model. Each action runs through Operate: Pull copies the controls the user edited into the
 * model, the action works on the model alone, and Push writes the changed model fields back to the
 * controls. The pushing_ flag marks the window's own writes, so they neither mark a control edited
 * nor start a text-change handler. Large fields on a page not shown are filled later, when the
 * panel shows their page.
 */
#include "wizard/widgetwizardwin.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QResizeEvent>

#include "platform/dialogs.h"
#include "platform/filetypes.h"
#include "platform/folderitem.h"
#include "platform/opener.h"
#include "platform/text.h"
#include "platform/textfile.h"
#include "shell/commands.h"
#include "shell/menu.h"
#include "wizard/bundlewriter.h"
#include "wizard/pagetexts.h"
#include "wizard/startingtexts.h"

using platform::Guard;
using platform::StaticText;

// One control and the model field it shows. shown starts null, and Push reads that as "never
// filled", so the first Push fills the control whatever the model holds.
struct WidgetWizardWin::Binding {
  QWidget* control;
  QString wizard::WizardModel::*field;
  QString shown;  // what the control was last given or last gave
  bool stale = false;  // the model changed; the control shows it once its page is shown
};

namespace {

// Height of the page panel; the Close, Back and Next buttons sit below it, at y = 465.
constexpr int kPageHeight = 455;
constexpr int kMargin = 20;
// Width left for a page's content between the two side margins: the design width less 40.
constexpr int kPageWidth = WidgetWizardWin::kDesignWidth - 2 * kMargin;

template <class T>
T* Place(T* control, QWidget* parent, const char* name, QRect rect, int pixelSize = 12) {
  control->setParent(parent);
  control->setObjectName(QString::fromLatin1(name));
  control->setFont(platform::SystemFont(pixelSize));
  control->setGeometry(rect);
  return control;
}

QPlainTextEdit* BigField(QWidget* page, const char* name, QRect rect, int pixelSize = 12) {
  auto* field = Place(new QPlainTextEdit(), page, name, rect, pixelSize);
  // Each large text field has a vertical scroll bar that is always shown, and it wraps lines at
  // the field's width.
  field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // The starting texts indent with tabs; four blanks' width keeps them readable.
  field->setTabStopDistance(4 * QFontMetricsF(field->font()).horizontalAdvance(QLatin1Char(' ')));
  return field;
}

// Splits a text where an edit field starts a new paragraph (line feed,
// carriage return, both, the paragraph separator, a frame mark), keeping
// each break.
void SplitAtBreaks(const QString& text, QStringList* lines, QList<platform::LineBreak>* breaks) {
  // Text gathered since the last break. It becomes an entry of lines at each break and once more
  // at the end, so lines holds one more entry than breaks. For example, "a\r\nb\rc" gives a, b and
  // c with CRLF and CR, and an empty text gives one empty line and no break.
  QString line;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    platform::LineBreak kind;
    // A carriage return directly followed by a line feed is one break; ++i steps over the line
    // feed so it is not taken as a second break.
    if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') kind = platform::LineBreak::CRLF, ++i;
    else if (c == u'\n') kind = platform::LineBreak::LF;
    else if (c == u'\r') kind = platform::LineBreak::CR;
    else if (c == QChar::ParagraphSeparator) kind = platform::LineBreak::ParagraphSeparator;
    else if (c.unicode() == 0xFDD0) kind = platform::LineBreak::FrameStart;
    else if (c.unicode() == 0xFDD1) kind = platform::LineBreak::FrameEnd;
    else {
      line += c;
      continue;
    }
    lines->append(line);
    breaks->append(kind);
    line.clear();
  }
  lines->append(line);
}

// The text of a big field after an edit. The field knows lines, not line
// ends: each line that was there before keeps the break it had (the
// property list's line feeds, the starting texts' carriage returns), and a
// break the user typed follows the text's own first one, or is a carriage
// return in a text that had none. No-break spaces stay as they are.
QString EditedText(const QPlainTextEdit* field, const QString& before) {
  QStringList readLines;
  QList<platform::LineBreak> readBreaks;
  // Splitting the text as it stood before the edit gives the old lines and the break each one
  // ended with.
  SplitAtBreaks(before, &readLines, &readBreaks);
  // The break used for new lines: the first break of the old text whose value in
  // platform::LineBreak is at most CR's. It is CR when the old text has no such break, as in an
  // empty field.
  platform::LineBreak style = platform::LineBreak::CR;
  for (const platform::LineBreak b : readBreaks)
    if (int(b) <= int(platform::LineBreak::CR)) {
      style = b;
      break;
    }
  // QTextDocument::toRawText keeps each boundary between paragraphs as U+2029, so splitting there
  // gives the field's lines as the user sees them. Any Shift+Return stays inside a line as U+2028.
  QStringList lines = field->document()->toRawText().split(QChar::ParagraphSeparator);
  // Shift+Return breaks a line inside its paragraph.
  for (QString& line : lines)
    if (line.contains(QChar::LineSeparator) && !readLines.contains(line))
      line.replace(QChar::LineSeparator, platform::LineBreakText(style));
  return platform::JoinWithOwnBreaks(readLines, readBreaks, lines, style);
}

// Reads a control according to its type. before matters only to large fields, which use it to
// restore their old breaks. A control of any other type reads as a null string.
QString FieldText(QWidget* control, const QString& before) {
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* text = qobject_cast<QPlainTextEdit*>(control)) return EditedText(text, before);
  if (auto* label = qobject_cast<StaticText*>(control)) return label->Text();
  return QString();
}

// The counterpart of FieldText; a control of any other type is left as it is.
void SetFieldText(QWidget* control, const QString& value) {
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(value);
  } else if (auto* text = qobject_cast<QPlainTextEdit*>(control)) {
    text->setPlainText(value);
  } else if (auto* label = qobject_cast<StaticText*>(control)) {
    label->SetText(value);
  }
}

}  // namespace

// Order matters: CreateControls builds and binds the controls, AttachHandlers connects them, and
// Push then fills every bound control from the model, since each binding still has a null shown.
WidgetWizardWin::WidgetWizardWin() {
  setObjectName(QStringLiteral("WidgetWizardWin"));
  // The program ends with its main window, not with this one.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint);
  setWindowTitle(QStringLiteral("Widget Wizard"));
  setMinimumSize(kMinWidth, kMinHeight);
  setMaximumSize(32000, 32000);
  // The design size, in which every control rectangle below is given.
  resize(kDesignWidth, kDesignHeight);
  setFont(platform::SystemFont(12));
  CreateControls();
  AttachHandlers();
  Push();
}

WidgetWizardWin::~WidgetWizardWin() = default;

StaticText* WidgetWizardWin::StaticTextX(int index) const {
  return index >= 0 && index < int(staticTextX_.size()) ? staticTextX_[size_t(index)] : nullptr;
}

QGroupBox* WidgetWizardWin::GroupBoxX(int index) const {
  return index >= 0 && index < int(groupBoxX_.size()) ? groupBoxX_[size_t(index)] : nullptr;
}

void WidgetWizardWin::CreateControls() {
  // The edge-lock layout records each added control with its design rectangle and edge locks;
  // resizeEvent hands it each new size through Apply.
  locks_ = std::make_unique<platform::EdgeLockLayout>(this, QSize(kDesignWidth, kDesignHeight));
  const platform::EdgeLocks all{true, true, true, true};

  // The page panel spans the design width above the buttons and is constructed with 12; its pages
  // are reached below by index, 0 to 11.
  TabPanel1 = Place(new platform::PagePanel(12), this, "TabPanel1", QRect(0, 0, kDesignWidth, kPageHeight));
  locks_->Add(TabPanel1, TabPanel1->geometry(), all);

  // Slots for the numbered labels and group boxes, read back through StaticTextX and GroupBoxX.
  // The label and group lambdas store each control in the slot of the index it is given, and also
  // set that index as its "index" property.
  staticTextX_.resize(36, nullptr);
  groupBoxX_.resize(4, nullptr);
  auto label = [this](int index, QWidget* parent, QRect rect, const QString& text, int pixelSize = 12) {
    // Labels wrap and align to the top left, so a long text fills its rectangle downwards.
    auto* l = Place(new StaticText(), parent, "StaticTextX", rect, pixelSize);
    l->setProperty("index", index);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->SetText(text);
    staticTextX_[size_t(index)] = l;
    return l;
  };
  auto heading = [&](int index, int page, const QString& text) {
    return label(index, TabPanel1->Page(page), QRect(kMargin, 12, kPageWidth, 22), text, 14);
  };
  auto group = [this](int index, int page, QRect rect, const QString& caption) {
    auto* g = Place(new QGroupBox(caption), TabPanel1->Page(page), "GroupBoxX", rect);
    g->setProperty("index", index);
    groupBoxX_[size_t(index)] = g;
    return g;
  };
  auto button = [](QWidget* parent, const char* name, const QString& caption, QRect rect) {
    auto* b = Place(new QPushButton(caption), parent, name, rect);
    // Keeps a focused button from becoming the default one. Next is made the default below, and
    // keyPressEvent also routes a plain Return to it.
    b->setAutoDefault(false);
    return b;
  };
  auto edit = [](QWidget* parent, const char* name, const QString& text, QRect rect, int pixelSize = 12) {
    auto* e = Place(new QLineEdit(text), parent, name, rect, pixelSize);
    return e;
  };
  auto derived = [](QWidget* parent, const char* name, const QString& text, QRect rect) {
    // Derived values are shown as labels: the user cannot type in them, and Bind connects no
    // change signal for them.
    auto* l = Place(new StaticText(), parent, name, rect);
    l->SetText(text);
    return l;
  };

  // Page 1: the introduction.
  label(0, TabPanel1->Page(0), QRect(kMargin, 20, kPageWidth, 410), pagetexts::Introduction());

  // Pages 2 and 3: about widgets.
  heading(2, 1, QStringLiteral("About Widgets"));
  locks_->Add(label(1, TabPanel1->Page(1), QRect(kMargin, 44, kPageWidth, 395), pagetexts::BundleDescription()),
              QRect(kMargin, 44, kPageWidth, 395), all);
  heading(3, 2, QStringLiteral("About Widgets"));
  PushButton3 = button(TabPanel1->Page(2), "PushButton3", QStringLiteral("Apple Design Notes"),
                       QRect(kMargin, 40, 170, 24));
  locks_->Add(label(4, TabPanel1->Page(2), QRect(kMargin, 72, kPageWidth, 370), pagetexts::DesignNotes()),
              QRect(kMargin, 72, kPageWidth, 370), all);

  // Page 4: name and company.
  QWidget* p4 = TabPanel1->Page(3);
  heading(5, 3, QStringLiteral("Widget Name and Company"));
  label(6, TabPanel1->Page(3), QRect(kMargin, 50, 170, 20), QStringLiteral("Widget Display Name"));
  fDisplayName = edit(p4, "fDisplayName", QStringLiteral("My Widget"), QRect(200, 48, 250, 22));
  label(7, TabPanel1->Page(3), QRect(kMargin, 80, 170, 20), QStringLiteral("Company Name"));
  CompanyText = edit(p4, "CompanyText", QStringLiteral("my Company"), QRect(200, 78, 250, 22));
  label(8, TabPanel1->Page(3), QRect(kMargin, 114, 170, 20), QStringLiteral("Bundle Identifier"));
  BundleIdentifiertext = derived(p4, "BundleIdentifiertext", QStringLiteral("com.myCompany.myWidget"),
                                 QRect(200, 114, 350, 20));
  label(9, TabPanel1->Page(3), QRect(kMargin, 138, 170, 20), QStringLiteral("Bundle Name"));
  BundleNameText = derived(p4, "BundleNameText", QStringLiteral("My Widget"), QRect(200, 138, 350, 20));
  label(10, TabPanel1->Page(3), QRect(kMargin, 162, 170, 20), QStringLiteral("Main HTML Page name"));
  htmlpageNameText = derived(p4, "htmlpageNameText", QStringLiteral("widget.html"), QRect(200, 162, 350, 20));
  label(11, TabPanel1->Page(3), QRect(kMargin, 186, 170, 20), QStringLiteral("Main Javascript Page name"));
  JSpageNameText = derived(p4, "JSpageNameText", QStringLiteral("widget.html"), QRect(200, 186, 350, 20));
  label(12, TabPanel1->Page(3), QRect(kMargin, 210, 170, 20), QStringLiteral("Main CSS Page name"));
  CSSpageNameText = derived(p4, "CSSpageNameText", QStringLiteral("widget.html"), QRect(200, 210, 350, 20));
  RadioButton1 = Place(new QRadioButton(QStringLiteral("None")), p4, "RadioButton1", QRect(kMargin, 240, 160, 20));
  RadioButton2 = Place(new QRadioButton(QStringLiteral("Get page from web")), p4, "RadioButton2",
                       QRect(kMargin, 262, 160, 20));
  RadioButton3 = Place(new QRadioButton(QStringLiteral("Image SlideShow")), p4, "RadioButton3",
                       QRect(kMargin, 284, 160, 20));
  RadioButton1->setChecked(true);
  // The three choices are built, with None checked, but hidden.
  for (QRadioButton* r : {RadioButton1, RadioButton2, RadioButton3}) r->hide();
  QGroupBox* g0 = group(0, 3, QRect(kMargin, 300, kPageWidth, 140), QStringLiteral("Create Basic Widget"));
  label(13, g0, QRect(12, 24, kPageWidth - 24, 64),
                    QStringLiteral("Create a basic widget that will show my background image, flip front to back (and "
                                   "back to front), and save preferences\r(To create an intermediate or advanced "
                                   "widget, click on Next)"));
  PushButton4 = button(g0, "PushButton4", QStringLiteral("Create"), QRect(kPageWidth - 112, 100, 96, 24));

  // Pages 5 and 6: the two sides.
  heading(14, 4, QStringLiteral("Widget Front HTML"));
  label(15, TabPanel1->Page(4), QRect(kMargin, 40, kPageWidth, 50),
        QStringLiteral("This is all of the html for the front of the widget (make sure you have an image "
                       "specified). The initial text will be from the sample widget and it gives a starting "
                       "reference point."));
  FrontHTMLField = BigField(TabPanel1->Page(4), "FrontHTMLField", QRect(kMargin, 94, kPageWidth, 346));
  heading(16, 5, QStringLiteral("Widget Back HTML"));
  label(17, TabPanel1->Page(5), QRect(kMargin, 40, kPageWidth, 50),
        QStringLiteral("This is all of the html for the Back of the widget (make sure you have an image "
                       "specified). The initial text will be from the sample widget and it gives a starting "
                       "reference point."));
  BackHTMLField = BigField(TabPanel1->Page(5), "BackHTMLField", QRect(kMargin, 94, kPageWidth, 346));

  // Page 7: images.
  QWidget* p7 = TabPanel1->Page(6);
  heading(18, 6, QStringLiteral("Widget Images (you must pick two images here)"));
  StaticText12 = derived(p7, "StaticText12", QStringLiteral("Default Background image"), QRect(kMargin, 42, 200, 20));
  PushButton10 = button(p7, "PushButton10", QStringLiteral("Use the Background maker"), QRect(230, 40, 220, 24));
  label(19, TabPanel1->Page(6), QRect(kMargin, 68, kPageWidth, 34), pagetexts::ShadowNote());
  QGroupBox* g1 = group(1, 6, QRect(kMargin, 104, kPageWidth, 88),
                        QStringLiteral("Front Side Image *required and must be a png"));
  // The three image paths start as placeholder text. PushButton6, PushButton9 and PushButton2 put
  // the chosen path into the model, and Push then shows it here.
  fDefaultBackground = edit(g1, "fDefaultBackground", QStringLiteral("none selected"), QRect(10, 24, 410, 20), 11);
  PushButton6 = button(g1, "PushButton6", QStringLiteral("Select"), QRect(430, 22, 90, 24));
  label(20, g1, QRect(10, 56, 80, 18), QStringLiteral("Image Height"), 11);
  fHeight = edit(g1, "fHeight", QStringLiteral("100"), QRect(92, 54, 50, 22));
  label(21, g1, QRect(160, 56, 80, 18), QStringLiteral("Image Width"), 11);
  fWidth = edit(g1, "fWidth", QStringLiteral("100"), QRect(242, 54, 50, 22));
  QGroupBox* g2 = group(2, 6, QRect(kMargin, 196, kPageWidth, 56), QStringLiteral("Back Side Image"));
  fDefaultBackground1 = edit(g2, "fDefaultBackground1", QStringLiteral("none selected"), QRect(10, 24, 410, 20), 11);
  PushButton9 = button(g2, "PushButton9", QStringLiteral("Select"), QRect(430, 22, 90, 24));
  label(23, TabPanel1->Page(6), QRect(kMargin, 262, kPageWidth, 20),
        QStringLiteral("Default widget icon image *required and must be a png"));
  label(22, TabPanel1->Page(6), QRect(kMargin, 284, kPageWidth, 50), pagetexts::IconNote());
  fDefaultIcon = edit(p7, "fDefaultIcon", QStringLiteral("none selected"), QRect(kMargin, 340, 420, 20), 11);
  PushButton2 = button(p7, "PushButton2", QStringLiteral("Select"), QRect(450, 338, 90, 24));

  // Page 8: options.
  QWidget* p8 = TabPanel1->Page(7);
  heading(24, 7, QStringLiteral("Widget Options"));
  label(25, TabPanel1->Page(7), QRect(kMargin, 40, kPageWidth, 36),
        QStringLiteral("Choose where to put the close box at with respect to the top left of the widget"));
  label(26, TabPanel1->Page(7), QRect(kMargin, 86, 110, 20), QStringLiteral("Close Box at X"));
  fCloseAtX = edit(p8, "fCloseAtX", QStringLiteral("0"), QRect(140, 84, 40, 22));
  label(27, TabPanel1->Page(7), QRect(kMargin, 114, 110, 20), QStringLiteral("Close Box at Y"));
  fCloseAtY = edit(p8, "fCloseAtY", QStringLiteral("0"), QRect(140, 112, 40, 22));
  // At most two digits, none required.
  for (QLineEdit* e : {fCloseAtX, fCloseAtY})
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), e));
  auto* l28 = label(28, TabPanel1->Page(7), QRect(kMargin, 150, 400, 20), QStringLiteral("Support Folder (all other files to be included)"));
  fSupportFolder = edit(p8, "fSupportFolder", QStringLiteral("none selected"), QRect(kMargin, 172, 420, 20), 11);
  PushButton7 = button(p8, "PushButton7", QStringLiteral("Select"), QRect(450, 170, 90, 24));
  auto* l29 = label(29, TabPanel1->Page(7), QRect(kMargin, 202, 400, 20), QStringLiteral("CSS file to include"));
  fCssfile = edit(p8, "fCssfile", QStringLiteral("none selected"), QRect(kMargin, 224, 420, 20), 11);
  PushButton8 = button(p8, "PushButton8", QStringLiteral("Select"), QRect(450, 222, 90, 24));
  // Built and connected, but hidden along with their labels.
  for (QWidget* w : std::initializer_list<QWidget*>{l28, fSupportFolder, PushButton7, l29, fCssfile, PushButton8})
    w->hide();
  QGroupBox* g3 = group(3, 7, QRect(kMargin, 300, kPageWidth, 140), QStringLiteral("Create intermediate Widget"));
  label(30, g3, QRect(12, 24, kPageWidth - 24, 64),
                    QStringLiteral("Create an intermediate widget that will show my background image, flip front to "
                                   "back (and back to front), and save preferences\r(To create an advanced widget, "
                                   "click on Next)"));
  PushButton5 = button(g3, "PushButton5", QStringLiteral("Create"), QRect(kPageWidth - 112, 100, 96, 24));

  // Page 9: the property list.
  heading(31, 8, QStringLiteral("Widget's plist file (this is what sets what your widget can do)"));
  // Read-only and not bound; it is filled once at the end of CreateControls, so Push never
  // rewrites it.
  EditField1 = BigField(TabPanel1->Page(8), "EditField1", QRect(kMargin, 40, kPageWidth, 170), 11);
  EditField1->setReadOnly(true);
  label(32, TabPanel1->Page(8), QRect(kMargin, 216, kPageWidth, 20),
        QStringLiteral("Your plist below, feel free to edit it by the instructions above."));
  fMainPLIST = BigField(TabPanel1->Page(8), "fMainPLIST", QRect(kMargin, 240, kPageWidth, 200));
  locks_->Add(fMainPLIST, fMainPLIST->geometry(), all);

  // Pages 10 to 12: script, style sheet, page.
  heading(33, 9, QStringLiteral("Widget's Javascript file"));
  fMainJS = BigField(TabPanel1->Page(9), "fMainJS", QRect(kMargin, 40, kPageWidth, 400));
  heading(34, 10, QStringLiteral("Widget's main CSS (cascading style sheet)"));
  fMainCSS = BigField(TabPanel1->Page(10), "fMainCSS", QRect(kMargin, 40, kPageWidth, 400));
  heading(35, 11, QStringLiteral("Widget's main HTML"));
  fMainHTML = BigField(TabPanel1->Page(11), "fMainHTML", QRect(kMargin, 40, kPageWidth, 400));
  for (QPlainTextEdit* f : {fMainJS, fMainCSS, fMainHTML}) locks_->Add(f, f->geometry(), all);

  // Below the pages.
  PushButton1 = button(this, "PushButton1", QStringLiteral("Close"), QRect(kMargin, 465, 90, 24));
  locks_->Add(PushButton1, PushButton1->geometry(), {true, false, false, true});
  Backbutton = button(this, "Backbutton", QStringLiteral("Back"), QRect(372, 465, 90, 24));
  locks_->Add(Backbutton, Backbutton->geometry(), {false, false, true, true});
  nextbutton = button(this, "nextbutton", QStringLiteral("Next"), QRect(468, 465, 90, 24));
  // Next is the default button; on the last page its caption becomes Create.
  nextbutton->setDefault(true);
  locks_->Add(nextbutton, nextbutton->geometry(), {false, false, true, true});

  // The fields and the model fields they show.
  Bind(fDisplayName, &wizard::WizardModel::fDisplayName);
  Bind(CompanyText, &wizard::WizardModel::CompanyText);
  Bind(BundleIdentifiertext, &wizard::WizardModel::BundleIdentifiertext);
  Bind(BundleNameText, &wizard::WizardModel::BundleNameText);
  Bind(htmlpageNameText, &wizard::WizardModel::htmlpageNameText);
  Bind(JSpageNameText, &wizard::WizardModel::JSpageNameText);
  Bind(CSSpageNameText, &wizard::WizardModel::CSSpageNameText);
  Bind(FrontHTMLField, &wizard::WizardModel::FrontHTMLField);
  Bind(BackHTMLField, &wizard::WizardModel::BackHTMLField);
  Bind(fDefaultBackground, &wizard::WizardModel::fDefaultBackground);
  Bind(fDefaultBackground1, &wizard::WizardModel::fDefaultBackground1);
  Bind(fDefaultIcon, &wizard::WizardModel::fDefaultIcon);
  Bind(fCloseAtX, &wizard::WizardModel::fCloseAtX);
  Bind(fCloseAtY, &wizard::WizardModel::fCloseAtY);
  Bind(fMainPLIST, &wizard::WizardModel::fMainPLIST);
  Bind(fMainJS, &wizard::WizardModel::fMainJS);
  Bind(fMainCSS, &wizard::WizardModel::fMainCSS);
  Bind(fMainHTML, &wizard::WizardModel::fMainHTML);
  EditField1->setPlainText(wizard::StartingPlistHelp());
}

void WidgetWizardWin::Bind(QWidget* control, QString wizard::WizardModel::*field) {
  bindings_.push_back({control, field, QString()});
  // The field shows the model's starting value, not the layout's placeholder
  // where the model has one.
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    // Only typed changes count as edits: while Push or PushShownPage writes a control, pushing_ is
    // set and the control is not marked.
    connect(edit, &QLineEdit::textChanged, this, [this, control] {
      if (!pushing_) edited_.insert(control);
    });
  } else if (auto* text = qobject_cast<QPlainTextEdit*>(control)) {
    connect(text, &QPlainTextEdit::textChanged, this, [this, control] {
      if (!pushing_) edited_.insert(control);
    });
  }
}

void WidgetWizardWin::Pull() {
  // When nothing has been edited since the last Pull, no control is read and no large field is
  // split again.
  if (edited_.isEmpty()) return;
  for (Binding& b : bindings_) {
    if (!edited_.contains(b.control)) continue;
    // The old shown text is handed in so a large field can keep its old breaks. The result becomes
    // both the new shown text and the model's value, so the next Push finds nothing to write for
    // this control.
    b.shown = FieldText(b.control, b.shown);
    b.stale = false;
    model.*(b.field) = b.shown;
  }
  edited_.clear();
}

void WidgetWizardWin::Push() {
  // Set for the whole pass, so the textChanged signals raised by SetFieldText mark nothing edited
  // and start no TextChange handler.
  pushing_ = true;
  for (Binding& b : bindings_) {
    const QString& value = model.*(b.field);
    // An unchanged value is skipped. A null shown means the control was never filled, so it is
    // filled even when the model's value is empty.
    if (value == b.shown && !b.shown.isNull()) {
      b.stale = false;
      continue;
    }
    // A large field on a page not shown is filled when its page is: laying
    // out a megabyte of text nobody sees costs more than the rest of a step.
    if (qobject_cast<QPlainTextEdit*>(b.control) && !b.shown.isNull() && !b.control->isVisibleTo(this)) {
      // A stale binding keeps its old shown text, so later comparisons are made against what the
      // control really shows.
      b.stale = true;
      continue;
    }
    b.shown = value;
    b.stale = false;
    SetFieldText(b.control, value);
  }
  pushing_ = false;
}

// Runs when the panel changes its page. It fills each deferred field now visible with the model's
// current value; fields still hidden stay stale.
void WidgetWizardWin::PushShownPage() {
  pushing_ = true;
  for (Binding& b : bindings_) {
    if (!b.stale || !b.control->isVisibleTo(this)) continue;
    b.shown = model.*(b.field);
    b.stale = false;
    SetFieldText(b.control, b.shown);
  }
  pushing_ = false;
}

template <class F>
void WidgetWizardWin::Operate(F&& operation) {
  // Pull comes first, so the operation sees what the user typed, and Push comes last, so its
  // results reach the controls; fields whose model value is unchanged are not rewritten.
  Pull();
  std::forward<F>(operation)();
  Push();
}

void WidgetWizardWin::AttachHandlers() {
  // A page move comes after an Operate, whose Push deferred the new page's large fields while that
  // page was still hidden; this fills them as the page appears.
  connect(TabPanel1, &QStackedWidget::currentChanged, this, [this] { PushShownPage(); });
  connect(nextbutton, &QPushButton::clicked, this, [this] { nextbutton_Action(); });
  connect(Backbutton, &QPushButton::clicked, this, [this] { Backbutton_Action(); });
  connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
  connect(PushButton4, &QPushButton::clicked, this, [this] { PushButton4_Action(); });
  connect(PushButton5, &QPushButton::clicked, this, [this] { PushButton5_Action(); });
  connect(PushButton6, &QPushButton::clicked, this, [this] { PushButton6_Action(); });
  connect(PushButton9, &QPushButton::clicked, this, [this] { PushButton9_Action(); });
  connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
  connect(PushButton7, &QPushButton::clicked, this, [this] { PushButton7_Action(); });
  connect(PushButton8, &QPushButton::clicked, this, [this] { PushButton8_Action(); });
  connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Action(); });
  connect(PushButton10, &QPushButton::clicked, this, [this] { PushButton10_Action(); });
  // Text changes; the window's own filling of a field from the model raises nothing.
  connect(fDisplayName, &QLineEdit::textChanged, this, [this] {
    if (!pushing_) fDisplayName_TextChange();
  });
  connect(CompanyText, &QLineEdit::textChanged, this, [this] {
    if (!pushing_) CompanyText_TextChange();
  });
  connect(FrontHTMLField, &QPlainTextEdit::textChanged, this, [this] {
    if (!pushing_) FrontHTMLField_TextChange();
  });
  connect(BackHTMLField, &QPlainTextEdit::textChanged, this, [this] {
    if (!pushing_) BackHTMLField_TextChange();
  });
  // Focus loss on these three fields reaches eventFilter, which starts a rename.
  for (QWidget* w : std::initializer_list<QWidget*>{fDisplayName, FrontHTMLField, BackHTMLField})
    w->installEventFilter(this);
}

bool WidgetWizardWin::eventFilter(QObject* watched, QEvent* event) {
  // A field that loses the focus because its window went away renames nothing.
  if (event->type() == QEvent::FocusOut && !IsClosed()) {
    if (watched == fDisplayName) fDisplayName_LostFocus();
    else if (watched == FrontHTMLField) FrontHTMLField_LostFocus();
    else if (watched == BackHTMLField) BackHTMLField_LostFocus();
  }
  // The event is always passed on, so the watched fields still handle their own focus loss.
  return platform::Window<QWidget>::eventFilter(watched, event);
}

void WidgetWizardWin::resizeEvent(QResizeEvent* event) {
  platform::Window<QWidget>::resizeEvent(event);
  // locks_ is only made in CreateControls, after the constructor's resize, so a resize event
  // before that finds it null and is skipped.
  if (locks_) locks_->Apply(event->size());
}

void WidgetWizardWin::keyPressEvent(QKeyEvent* event) {
  // Only a plain Return or Enter moves on; with any modifier the key goes to the base class.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    // click() runs the same action as a mouse click, including Create on the last page.
    nextbutton->click();
    return;
  }
  platform::Window<QWidget>::keyPressEvent(event);
}

void WidgetWizardWin::Open() {
  // Pending edits reach the model before OpenModel runs, and whatever it loads is shown
  // afterwards.
  Operate([this] {
    wizard::OpenModel(model);
  });
}

void WidgetWizardWin::FillPlist() { wizard::PropertyListFill(model); }

void WidgetWizardWin::Rename() { wizard::RenameBaseName(model); }

// Called inside an Operate; returns whether the widget was written.
bool WidgetWizardWin::Create() {
  // A refused name changes nothing that a later create would use.
  if (!wizard::DisplayNameAccepted(model)) return false;
  // The links always name the files that are written.
  Rename();
  // Shows the renamed links in the fields before the write; pushing_ keeps this from counting as
  // edits.
  Push();
  return wizard::CreateNewWidget(model);
}

void WidgetWizardWin::nextbutton_Action() {
  Guard(QStringLiteral("error in nextbutton.action"), [this] {
    // Page index before the move. With n pages, the last one, n - 1, creates instead of moving on.
    const int v = TabPanel1->Value();
    const int n = TabPanel1->count();
    if (v == n - 1) {
      // creating_ keeps a second click from starting another create while one is still running.
      if (creating_) return;
      creating_ = true;
      bool written = false;
      Operate([&] { written = Create(); });
      creating_ = false;
      // A failed write keeps everything the user entered.
      if (written) Close();
      return;
    }
    Operate([&] {
      // The model step for the page being left. Leaving the name page (3) runs GetFrontHtml before
      // the front page, and leaving the front page (4) runs SetFrontHtml then GetBackHtml. Leaving
      // the back page (5) runs SetBackHtml, and leaving the options page (7) fills the property
      // list shown on page 8.
      switch (v) {
        case 3: wizard::GetFrontHtml(model); break;
        case 4: wizard::SetFrontHtml(model); wizard::GetBackHtml(model); break;
        case 5: wizard::SetBackHtml(model); break;
        case 7: FillPlist(); break;
        default: break;
      }
    });
    // Moving after the Operate raises currentChanged, whose PushShownPage fills the new page's
    // large fields that Push left stale.
    TabPanel1->SetValue(v + 1);
    nextbutton->setText(TabPanel1->Value() == n - 1 ? QStringLiteral("Create") : QStringLiteral("Next"));
  });
}

void WidgetWizardWin::Backbutton_Action() {
  Guard(QStringLiteral("error in backbutton.action"), [this] {
    const int v = TabPanel1->Value();
    const int n = TabPanel1->count();
    // On the first page, Back does nothing.
    if (v == 0) return;
    Operate([&] {
      // The steps mirror Next's. Leaving the front page (4) runs SetFrontHtml, and leaving the
      // back page (5) runs GetFrontHtml then SetBackHtml. Leaving the images page (6) runs
      // GetBackHtml, and leaving the property list page (8) runs FillPlist.
      switch (v) {
        case 4: wizard::SetFrontHtml(model); break;
        case 5: wizard::GetFrontHtml(model); wizard::SetBackHtml(model); break;
        case 6: wizard::GetBackHtml(model); break;
        case 8: FillPlist(); break;
        default: break;
      }
    });
    TabPanel1->SetValue(v - 1);
    nextbutton->setText(TabPanel1->Value() > n - 2 ? QStringLiteral("Create") : QStringLiteral("Next"));
  });
}

// Closes without writing anything.
void WidgetWizardWin::PushButton1_Action() { Close(); }

void WidgetWizardWin::PushButton4_Action() {
  Guard(QStringLiteral("error in create basic widget"), [this] {
    if (creating_) return;
    creating_ = true;
    bool written = false;
    // The basic create, made from the name page: it fills the property list, sets the front, reads
    // the back and writes, all in one Operate.
    Operate([&] {
      // Checked before the property list is filled with the refused name.
      if (!wizard::DisplayNameAccepted(model)) return;
      FillPlist();
      wizard::SetFrontHtml(model);
      wizard::GetBackHtml(model);
      written = Create();
    });
    creating_ = false;
    // On success the window is hidden, where a create by Next on the last page closes it.
    if (written) Hide();
  });
}

void WidgetWizardWin::PushButton5_Action() {
  Guard(QStringLiteral("error in create intermediate widget"), [this] {
    if (creating_) return;
    creating_ = true;
    bool written = false;
    // The intermediate create writes the model as it stands, with no section or property list step
    // first.
    Operate([&] { written = Create(); });
    creating_ = false;
    if (written) Hide();
  });
}

// Each keystroke in the name or company field runs UpdateWindow between a Pull and a Push, so the
// derived labels follow the typing.
void WidgetWizardWin::fDisplayName_TextChange() { Operate([this] { wizard::UpdateWindow(model); }); }
void WidgetWizardWin::CompanyText_TextChange() { Operate([this] { wizard::UpdateWindow(model); }); }
// The side editors recompute the same names: nothing visible changes.
void WidgetWizardWin::FrontHTMLField_TextChange() { Operate([this] { wizard::UpdateWindow(model); }); }
void WidgetWizardWin::BackHTMLField_TextChange() { Operate([this] { wizard::UpdateWindow(model); }); }

// Leaving one of the three watched fields runs Rename; eventFilter starts these only while the
// window is not closed.
void WidgetWizardWin::fDisplayName_LostFocus() { Operate([this] { Rename(); }); }
void WidgetWizardWin::FrontHTMLField_LostFocus() { Operate([this] { Rename(); }); }
void WidgetWizardWin::BackHTMLField_LostFocus() { Operate([this] { Rename(); }); }

namespace {

// An image chooser that opens in the application's folder.
QString ChooseImage(const QString& title) {
  // Filters to PNG. A cancelled dialog gives a nil item and so an empty path, which the callers
  // ignore.
  platform::OpenDialogOptions options;
  options.title = title;
  options.initialDirectory = platform::ApplicationFolder().AbsolutePath();
  options.nameFilters = platform::FileTypeNameFilters(QStringLiteral("image/png"));
  const platform::FolderItem item = platform::ShowOpenDialog(options);
  return item.IsNil() ? QString() : item.AbsolutePath();
}

}  // namespace

void WidgetWizardWin::PushButton6_Action() {
  const QString path = ChooseImage(QStringLiteral("Select a front side background file called Default.png (png)"));
  // The path goes into the model inside Operate, and Push then shows it in the bound field.
  if (!path.isEmpty()) Operate([&] { model.fDefaultBackground = path; });
}

void WidgetWizardWin::PushButton9_Action() {
  const QString path =
      ChooseImage(QStringLiteral("Select a back side background file called Default_reverse.png (png)"));
  if (!path.isEmpty()) Operate([&] { model.fDefaultBackground1 = path; });
}

void WidgetWizardWin::PushButton2_Action() {
  const QString path = ChooseImage(QStringLiteral("Select a icon file called Icon.png (png)"));
  if (!path.isEmpty()) Operate([&] { model.fDefaultIcon = path; });
}

void WidgetWizardWin::PushButton7_Action() {
  const platform::FolderItem folder = platform::SelectFolder(QStringLiteral("Select support folder"));
  // This field is written directly, not through the model.
  if (!folder.IsNil()) fSupportFolder->setText(folder.AbsolutePath());
}

void WidgetWizardWin::PushButton8_Action() {
  platform::OpenDialogOptions options;
  options.title = QStringLiteral("Select a css file (css)");
  options.nameFilters = platform::FileTypeNameFilters(QStringLiteral("CSS"));
  const platform::FolderItem item = platform::ShowOpenDialog(options);
  if (!item.IsNil()) fCssfile->setText(item.AbsolutePath());
}

void WidgetWizardWin::PushButton3_Action() {
  // Opens a tutorial document under ProductWebSite() through the platform's URL handler.
  platform::ShowURL(ProductWebSite() +
                    QStringLiteral("/documentation/AppleApplications/Conceptual/Dashboard_Tutorial/Dashboard_Tutorial.pdf"));
}

void WidgetWizardWin::PushButton10_Action() {
  Guard(QStringLiteral("error in use background maker"), [this] {
    // Run may show the background maker while events are processed. If this window is destroyed
    // meanwhile, self becomes null and nothing below touches it.
    QPointer<WidgetWizardWin> self(this);
    Run(Commands().ShowBackgroundMakerForWizard);
    if (!self) return;
    // The support folder beside the application, as the bundle writer finds it.
    const platform::FolderItem support = platform::GetFolderItem(QString()).Child(QStringLiteral("support"));
    // Both paths are set in one Operate, so a single Push shows both.
    Operate([&] {
      model.fDefaultBackground = support.Child(QStringLiteral("Default.png")).AbsolutePath();
      model.fDefaultBackground1 = support.Child(QStringLiteral("Default_back.png")).AbsolutePath();
    });
  });
}
