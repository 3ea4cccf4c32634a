#include "online/serviceaddress.h"

#include <QUrl>

#include "online/protocol.h"
#include "platform/settings.h"

namespace online {

QString ServiceAddress() {
  QString address = platform::Setting(QLatin1String(kServiceAddressSetting)).toString().trimmed();
  while (address.endsWith(u'/')) address.chop(1);
  // The posts carry the user's e-mail address and text: they go only to a
  // web address, never to a file or another scheme.
  const QUrl url(address, QUrl::StrictMode);
  const bool web = url.isValid() && !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment() &&
                   (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
  return web ? address : QLatin1String(kDefaultServiceAddress);
}

QString ServiceUrl(std::string_view path) {
  return ServiceAddress() + QString::fromLatin1(path.data(), qsizetype(path.size()));
}

QString FeedbackMarker() {
  const QString marker = platform::Setting(QLatin1String(kFeedbackMarkerSetting)).toString();
  if (!marker.isEmpty()) return marker;
  return QString::fromLatin1(protocol::kDefaultMarker.data(), qsizetype(protocol::kDefaultMarker.size()));
}

}  // namespace online
