/*
 * Reads the update service's reply, values between tags such as <version>…</version>, into an
 * UpdateReply. ParseVersion turns version text into numbers, CompareVersions orders two of them,
 * and ParseUpdateData uses both through ReleaseIsNewer and BetaIsNewer to build the message shown
 * to the user.
 */
#include "online/update_reply.h"

#include <QRegularExpression>
#include <tuple>

#include "platform/text.h"

namespace online {

// Accepts "major.minor.bug" with an optional alpha or beta stage and number, in any case, e.g.
// "3.2.1 Beta 4"; anything else, extra text included, gives nullopt.
std::optional<Version> ParseVersion(const QString& text) {
  // ASCII digits only, and at most nine of them, so every field fits.
  static const QRegularExpression pattern(
      QStringLiteral("^([0-9]{1,9})\\.([0-9]{1,9})\\.([0-9]{1,9})(?: *(alpha|beta) *([0-9]{1,9}))?$"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = pattern.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  Version v;
  v.major = m.captured(1).toUInt();
  v.minor = m.captured(2).toUInt();
  v.bug = m.captured(3).toUInt();
  if (m.hasCaptured(4)) {
    v.stage = m.captured(4).compare(QLatin1String("alpha"), Qt::CaseInsensitive) == 0 ? Version::kAlpha
                                                                                       : Version::kBeta;
    v.number = m.captured(5).toUInt();
  }
  return v;
}

// Compares field by field, so 2.1.0 is above 2.0.9 because minor 1 beats 0 before bug is looked
// at; the stage counts only when all three numbers match.
int CompareVersions(const Version& a, const Version& b) {
  const auto key = [](const Version& v) { return std::tuple(v.major, v.minor, v.bug, int(v.stage), v.number); };
  if (key(a) < key(b)) return -1;
  return key(b) < key(a) ? 1 : 0;
}

// False when either text does not parse, so an unreadable offer never prompts an update.
bool ReleaseIsNewer(const QString& offered, const QString& running) {
  const auto o = ParseVersion(offered);
  const auto r = ParseVersion(running);
  return o && r && CompareVersions(*o, *r) > 0;
}

bool BetaIsNewer(const QString& offered, const QString& running) {
  const auto o = ParseVersion(offered);
  const auto r = ParseVersion(running);
  // A newer alpha is never reported: only an offered beta counts.
  return o && r && o->stage == Version::kBeta && CompareVersions(*o, *r) > 0;
}

QString StripTags(const QString& data, const QString& tag) {
  // The opening bracket belongs to the separator, so "<version>" does not match inside "<beta
  // version>".
  const QString afterOpening = platform::NthField(data, QLatin1Char('<') + tag + QLatin1Char('>'), 2);
  return platform::Trim(platform::NthField(afterOpening, QLatin1String("</") + tag + QLatin1Char('>'), 1));
}

UpdateReply ParseUpdateData(const QString& updateData, const QString& running) {
  UpdateReply r;
  // The order of the reads matters only for the download addresses: the
  // "OSX" value always replaces the "Mac" one.
  r.VersionData = StripTags(updateData, QStringLiteral("version"));
  r.DownloadURL = StripTags(updateData, QStringLiteral("Mac"));
  r.DownloadURL = StripTags(updateData, QStringLiteral("OSX"));
  r.httpURL = StripTags(updateData, QStringLiteral("URL"));
  r.ChangesData = StripTags(updateData, QStringLiteral("changes"));
  r.bVersionData = StripTags(updateData, QStringLiteral("beta version"));
  r.bhttpURL = StripTags(updateData, QStringLiteral("beta URL"));
  r.bDownloadURL = StripTags(updateData, QStringLiteral("beta Mac"));
  r.bDownloadURL = StripTags(updateData, QStringLiteral("beta OSX"));
  r.bChangesData = StripTags(updateData, QStringLiteral("beta changes"));

  // Without a release version, the reply keeps the silent and message it was built with.
  if (r.VersionData.isEmpty()) return r;
  r.silent = false;
  r.releaseNewer = ReleaseIsNewer(r.VersionData, running);
  r.betaNewer = BetaIsNewer(r.bVersionData, running);
  if (r.releaseNewer) r.message = kReleaseMessage;
  if (r.betaNewer) {
    // Chr(13) is a carriage return, so the beta message goes on its own line after the release
    // one.
    if (!r.message.isEmpty()) r.message += platform::Chr(13) + QStringLiteral("and ");
    r.message += kBetaMessage;
  }
  if (r.message.isEmpty()) r.message = kUpToDateMessage;
  return r;
}

}  // namespace online
