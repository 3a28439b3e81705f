/*
 * Sends an address to a browser only after checking that it is an absolute http or https address
 * with a host. When there are variables to withhold, it starts the desktop's opener itself on a
 * copy of the environment without them; otherwise Qt does the opening.
 */
#include "platform/shell.h"

#include <QDesktopServices>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>

#include <utility>

namespace quorvel {

DesktopShellOpener::DesktopShellOpener(std::vector<std::string> ownVariables, std::string opener)
    : ownVariables_(std::move(ownVariables)), opener_(std::move(opener))
{
}

int DesktopShellOpener::open(const std::string& address)
{
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // An empty host also turns away forms such as "http:path"; every refusal answers kNotFound.
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https"))
        return kNotFound;
    // Without the desktop's opener Qt finds a browser its own way, and the variables go along.
    const QString opener = ownVariables_.empty() ? QString() : QStandardPaths::findExecutable(QString::fromStdString(opener_));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(url) ? kOpened : kNoAssociation;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const std::string& name : ownVariables_)
        environment.remove(QString::fromStdString(name));
    QProcess browser;
    browser.setProgram(opener);
    // The encoded form is percent-escaped, so the address reaches the opener as one plain
    // argument.
    browser.setArguments({QString::fromUtf8(url.toEncoded())});
    browser.setProcessEnvironment(environment);
    // startDetached only reports whether the opener started, not whether a page opened; the
    // process runs on after this QProcess is gone.
    return browser.startDetached() ? kOpened : kNoAssociation;
}

} // namespace quorvel
