#pragma once
// Reading the update service's tagged reply and deciding what it offers:
// plain functions, so they are tested without a window.
#include <QString>
#include <optional>

namespace online {

// A version "M.m.b", optionally followed by "alpha n" or "beta n".
struct Version {
  enum Stage { kAlpha = 0, kBeta = 1, kRelease = 2 };
  quint32 major = 0, minor = 0, bug = 0;
  Stage stage = kRelease;
  quint32 number = 0;  // the alpha or beta number; 0 for a release
};

// Parses a version text: three dot-separated numbers of 1 to 9 digits, then
// optionally "alpha" or "beta" (any letter case, blanks around it allowed)
// and its number. Blanks at either end are ignored. Anything else (a leading
// "v", missing or extra fields, a longer number) gives nothing.
std::optional<Version> ParseVersion(const QString& text);
// <0, 0, >0 by (major, minor, bug, stage, number); a release ranks above an
// alpha or beta of the same three numbers.
int CompareVersions(const Version& a, const Version& b);
// The offered release is newer when it parses and is greater than the running version.
bool ReleaseIsNewer(const QString& offered, const QString& running);
// The offered beta is newer when it parses, is a beta, and is greater than the running version.
bool BetaIsNewer(const QString& offered, const QString& running);

// The value of one tag: the text after the first "<tag>" up to the next
// "</tag>" (or the next "<tag>", or the end), trimmed. Tags are found
// ignoring letter case; no opening tag gives "".
QString StripTags(const QString& data, const QString& tag);

inline const QString kReleaseMessage = QStringLiteral("A new released version is available");
inline const QString kBetaMessage = QStringLiteral("A new beta version is available");
inline const QString kUpToDateMessage = QStringLiteral("You are up to date");

// What one reply says, read in the tags' order, and the verdict against
// the running version.
struct UpdateReply {
  QString VersionData, DownloadURL, httpURL, ChangesData;
  QString bVersionData, bhttpURL, bDownloadURL, bChangesData;

  bool silent = true;          // no release version: no message, no button changes
  bool releaseNewer = false;   // enable DownloadButton
  bool betaNewer = false;      // enable bDownloadButton
  QString message;             // the one message box; kUpToDateMessage closes the window
};

// Reads the ten tags of `updateData` and judges them against `running`
// (the application's version text as it holds it).
UpdateReply ParseUpdateData(const QString& updateData, const QString& running);

}  // namespace online
