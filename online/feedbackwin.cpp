/*
 * Builds a fixed-size feedback form and sends its fields to the feedback service through an
 * HttpClient owned by the window. Submit checks for an email and for a request already under way.
 * It then gathers the fields and measures the encoded body against the protocol's limit before
 * posting. The reply arrives later through PageReceived, which closes the form only on a 2xx
 * status, or through Error. Closing the form aborts any request still pending, so no reply handler
 * acts on a form that is gone.
 */
#include "online/feedbackwin.h"

#include <QTextDocument>
#include <cstddef>

#include "online/protocol.h"
#include "online/serviceaddress.h"
#include "platform/errors.h"
#include "platform/messages.h"
#include "platform/system.h"
#include "platform/text.h"
#include "shell/appstate.h"

namespace {

const QString kConnectionMessage =
    QStringLiteral("Unable to connect to the internet. Please connect to the internet first");

// The field's text as typed: line breaks as "\n", everything else as it is
// (the plain-text conversion would also turn no-break spaces into blanks).
QString FieldText(const QPlainTextEdit* field) {
  QString text = field->document()->toRawText();
  // toRawText separates paragraphs with U+2029 and soft line breaks with U+2028; both become "\n"
  // so the service gets ordinary line breaks.
  text.replace(QChar::ParagraphSeparator, u'\n');
  text.replace(QChar::LineSeparator, u'\n');
  return text;
}

// Sizes in whole KB, rounded up, so a body just over the limit never reads as
// equal to it.
QString TooLongMessage(qsizetype bodySize) {
  // Rounds up to whole KB: 1024 bytes gives 1, 1025 bytes gives (1025 + 1023) / 1024 = 2.
  const auto kb = [](qsizetype bytes) { return QString::number((bytes + 1023) / 1024); };
  return QStringLiteral("The feedback was not sent: it is too long. It takes %1 KB to send and at most %2 KB can be "
                        "sent (a letter beyond plain English takes several bytes). Please shorten it and submit "
                        "again")
      .arg(kb(bodySize), kb(static_cast<qsizetype>(protocol::kMaxFormBodyBytes)));
}

QFont ArialFont() {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(10);
  return f;
}

}  // namespace

FeedbackWin::FeedbackWin() {
  using platform::PlaceControl;
  setObjectName(QStringLiteral("FeedbackWin"));
  // Closing this form does not count toward quitting the application when the last window closes.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  setWindowTitle(QStringLiteral("User Feedback"));
  // Every control below sits at a fixed position with no layout, so the window cannot be resized.
  setFixedSize(kWidth, kHeight);

  // Every label sits at x 20 and is 124 wide. Height defaults to one line, and StaticText5 asks
  // for 78 to fit its wrapped question.
  auto label = [this](const char* name, const QString& text, int top, int height = 16) {
    auto* l = PlaceControl(new platform::StaticText(this), name, 20, top, 124, height);
    l->setFont(platform::SystemFont(11));
    l->SetText(text);
    return l;
  };
  auto line = [this](const char* name, int top) {
    auto* field = PlaceControl(new QLineEdit(this), name, 150, top, 359, 22);
    field->setFont(ArialFont());
    return field;
  };

  StaticText4 = PlaceControl(new platform::StaticText(this), "StaticText4", 20, 12, 489, 34);
  StaticText4->setFont(platform::SystemFont(11));
  StaticText4->setWordWrap(true);
  StaticText4->SetText(
      QStringLiteral("Please send us feedback on what you think. Please specify if this is a bug report or a feature "
                     "report."));
  StaticText1 = label("StaticText1", QStringLiteral("Name"), 59);
  nameField = line("nameField", 56);
  StaticText2 = label("StaticText2", QStringLiteral("Email   *(required)"), 89);
  EmailField = line("EmailField", 86);
  StaticText3 = label("StaticText3", QStringLiteral("Country"), 119);
  Countryfield = line("Countryfield", 116);
  StaticText6 = label("StaticText6", QStringLiteral("Type"), 149);
  TypePop = PlaceControl(new platform::PopupMenu(this), "TypePop", 150, 146, 200, 22);
  TypePop->setFont(ArialFont());
  // The row order must match the types table in PushButton2_Action. Row 3 ("other") has no entry
  // there and is sent as "Other".
  for (const char* item : {"Feature Request", "Bug Report", "Comment", "other"})
    TypePop->AddRow(QString::fromLatin1(item));
  TypePop->setCurrentIndex(0);
  StaticText5 = label("StaticText5",
                      QStringLiteral("if one feature could be added to this program so that you would purchase it, "
                                     "what is that feature?"),
                      180, 78);
  StaticText5->setWordWrap(true);
  BuyField = PlaceControl(new QPlainTextEdit(this), "BuyField", 150, 178, 359, 74);
  StaticText7 = label("StaticText7", QStringLiteral("Comment"), 267);
  CommentField = PlaceControl(new QPlainTextEdit(this), "CommentField", 150, 264, 359, 186);
  CommentField->setFont(ArialFont());
  PushButton1 = PlaceControl(new QPushButton(QStringLiteral("Close"), this), "PushButton1", 20, 464, 90, 26);
  PushButton2 = PlaceControl(new QPushButton(QStringLiteral("Submit"), this), "PushButton2", 419, 464, 90, 26);
  for (QPushButton* b : {PushButton1, PushButton2}) {
    b->setFont(ArialFont());
    b->setAutoDefault(false);
  }
  // Parented to the window, so it is deleted with it. Its PageReceived and Error signals are
  // connected below.
  HTTPSocket1 = new platform::HttpClient(this);
  HTTPSocket1->setObjectName(QStringLiteral("HTTPSocket1"));

  connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
  connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
  connect(HTTPSocket1, &platform::HttpClient::PageReceived, this,
          [this](const QString& url, int status, const QByteArray& content) {
            HTTPSocket1_PageReceived(url, status, content);
          });
  connect(HTTPSocket1, &platform::HttpClient::Error, this, [this](int code) { HTTPSocket1_Error(code); });
  platform::CloseOnCommandW(this);
}

void FeedbackWin::PushButton1_Action() {
  platform::Guard(QStringLiteral("Error in FeedbackWin.PushButton1"), [this] { Close(); });
}

void FeedbackWin::PushButton2_Action() {
  platform::Guard(QStringLiteral("Error in FeedbackWin.PushButton2"), [this] {
    // Trimmed, so a field of blanks counts as empty. The email is the only field required.
    if (platform::Trim(EmailField->text()).isEmpty()) {
      platform::MsgBox(QStringLiteral("Please enter your  email address so that we can get back to you"));
      return;
    }
    // A second Submit while the first is under way would store the same
    // feedback twice.
    if (HTTPSocket1->Busy()) return;
    const AppState* app = AppState::Instance();
    if (!app) throw platform::RuntimeError("no application object");
    // Maps the pop-up row to the sent type: row 1 sends "Bug Report", while row 3 or no selection
    // (-1) sends "Other".
    static const char* const types[] = {"Feature Request", "Bug Report", "Comment"};
    const int index = TypePop->ListIndex();
    const QString type = index >= 0 && index < 3 ? QString::fromLatin1(types[index]) : QStringLiteral("Other");
    const platform::FormFields form = {
        {QStringLiteral("User_name"), nameField->text()},
        {QStringLiteral("User_email"), EmailField->text()},
        {QStringLiteral("User_country"), Countryfield->text()},
        {QStringLiteral("Support_Type"), type},
        {QStringLiteral("User_OS"), QStringLiteral("MacOSX")},
        {QStringLiteral("User_QuickTime"),
         platform::QuickTimePresent() ? QStringLiteral("Installed") : QStringLiteral("Not Installed")},
        {QStringLiteral("Aut"), online::FeedbackMarker()},
        {QStringLiteral("App_main"), QStringLiteral("Pellora")},
        {QStringLiteral("App_version"), app->CurrentVersionBrenvik},
        {QStringLiteral("User_buy_comment"), FieldText(BuyField)},
        {QStringLiteral("User_comment"), FieldText(CommentField)},
    };
    // The service refuses a larger body, and no retry would change that:
    // the user is told now and keeps the text to shorten.
    const qsizetype bodySize = platform::FormBody(form).size();
    // The limit applies to the encoded body, not the typed text. With a limit of a whole number of
    // KB, a body one byte over it is refused and reported as one KB more than the limit.
    if (static_cast<std::size_t>(bodySize) > protocol::kMaxFormBodyBytes) {
      platform::MsgBox(TooLongMessage(bodySize));
      return;
    }
    // Returns at once. The outcome comes through HTTPSocket1_PageReceived or HTTPSocket1_Error.
    HTTPSocket1->PostForm(online::ServiceUrl(protocol::kFeedbackPath), form);
  });
}

void FeedbackWin::HTTPSocket1_PageReceived(const QString&, int httpStatus, const QByteArray&) {
  platform::Guard(QStringLiteral("Error in FeedbackWin.HTTPSocket1"), [&] {
    // Only a 2xx reply means the feedback was stored; otherwise the user
    // keeps what they wrote and can send it again.
    if (httpStatus < 200 || httpStatus > 299) {
      // Any status outside 200–299, such as 302 or 500, is a failure here. The form stays open
      // with its text.
      platform::MsgBox(QStringLiteral("The feedback could not be delivered (the service answered with status %1). "
                                      "Please try again later")
                           .arg(httpStatus));
      return;
    }
    platform::MsgBox(QStringLiteral("The feedback was recieved. We will be getting back in touch with you. Thanks"));
    // Only a stored feedback closes the form.
    Close();
  });
}

void FeedbackWin::HTTPSocket1_Error(int) {
  // The error code is ignored: every transport failure gives the same connection message.
  platform::Guard(QStringLiteral("Error in FeedbackWin.HTTPSocket1"), [] { platform::MsgBox(kConnectionMessage); });
}

// Called from closeEvent once the close is accepted, just before the window is destroyed.
void FeedbackWin::Closed() {
  // No thank-you (or failure) for a form that is no longer there.
  HTTPSocket1->Abort();
}
