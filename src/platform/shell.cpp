#include "platform/shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace quorvel {

int DesktopShellOpener::open(const std::string& address)
{
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https"))
        return kNotFound;
    return QDesktopServices::openUrl(url) ? kOpened : kNoAssociation;
}

} // namespace quorvel
