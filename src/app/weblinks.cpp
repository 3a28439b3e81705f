/*
 * Builds two link labels on the window's picture and a hidden button, all of which open web pages
 * through the platform's shell. A label click first turns that label black and then opens its
 * page. Every open goes through shellopen, which asks the platform to open the address and shows a
 * message box when the result reports failure.
 */
#include "app/weblinks.h"

#include "app/mainwindow.h"
#include "platform/clicklabel.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/labels.h"
#include "platform/platform.h"
#include "platform/twips.h"

#include <QUrl>

namespace quorvel {

const std::string WebLinks::kHomePage = QUORVEL_HOME_URL;
const std::string WebLinks::kProductPage = QUORVEL_PRODUCT_URL;
const std::string WebLinks::kEffectsPage = QUORVEL_EFFECTS_URL;

namespace {

// A link label turns black at its first click and stays so, whether the page opened or not.
ClickLabel* linkLabel(QWidget* parent, const char* name, const QString& caption, int left, int top, int width)
{
    // The label is 270 twips high, in bold 8.25-point Verdana, light grey on a transparent
    // background.
    auto* label = placedLabel<ClickLabel>(parent, name, caption, left, top, width, 270, verdana(8.25, true),
                                          QColor(WebLinks::kLinkColour), Qt::transparent);
    label->setCursor(Qt::PointingHandCursor);
    // The laid-out width suits a shorter host name than a configured address may have.
    if (label->sizeHint().width() > label->width())
        label->resize(label->sizeHint().width(), label->height());
    return label;
}

} // namespace

WebLinks::WebLinks(MainWindow& window) : QObject(&window), w_(window)
{
    lblQuorvel_ = linkLabel(w_.picture1(), "lblQuorvel", spacedTitle(QString::fromUtf8(kApplicationTitle)), 2220,
                            1050, 6030);
    lblLinktosite_ = linkLabel(w_.picture1(), "lblLinktosite", spacedHost(kHomePage), 7755, 1050, 2085);
    // Each pairing takes the page's address, so the lambda reads the static string when it is
    // clicked.
    for (auto [label, address] : {std::pair{lblLinktosite_, &kHomePage}, std::pair{lblQuorvel_, &kProductPage}})
        connect(static_cast<ClickLabel*>(label), &ClickLabel::clicked, this, [this, label, address] {
            setTextColour(label, Qt::black);
            openwebpage(*address);
        });

    cmdGetmore_ = hiddenButton(&w_, "cmdGetmore");
    connect(cmdGetmore_, &QPushButton::clicked, this, [this] { openwebpage(kEffectsPage); });
}

void WebLinks::openwebpage(const std::string& address)
{
    shellopen(address);
}

void WebLinks::shellopen(const std::string& file)
{
    // The browser always opens in a normal window, never hidden.
    const int r = w_.platform().shell->open(file);
    // Any result above 32 counts as opened; 32 or below shows a message.
    if (r > 32)
        return;
    const QString title = QString::fromUtf8(kApplicationTitle);
    QString text;
    // A missing file association gets its own wording; any other failure shows its code.
    if (r == ShellOpener::kNoAssociation)
        text = title + " could not find a file association for " + QString::fromStdString(file)
               + " on your system. You should check that your browser"
               + "is correctly installed and associated with this type of file.";
    else
        text = title + " had a problem running your web browser." + "You should check that your browser is correctly installed."
               + "(Error" + QString::number(r) + ")";
    w_.platform().messages->show(QStringLiteral("Browser Unavailable"), text, MessageBoxes::Icon::Exclamation);
}

// Letters of a word are joined by one blank, with three blanks after the first word and two
// between later ones. For example, "Ab Cd Ef" gives "A b   C d  E f".
QString WebLinks::spacedTitle(const QString& title)
{
    const QStringList words = title.split(' ', Qt::SkipEmptyParts);
    QString out;
    for (int i = 0; i < words.size(); ++i) {
        if (i == 1)
            out += "   ";
        else if (i > 1)
            out += "  ";
        QStringList letters;
        for (QChar c : words[i])
            letters << QString(c);
        out += letters.join(' ');
    }
    return out;
}

QString WebLinks::spacedHost(const std::string& address)
{
    // Only the host part of the address is spaced; a text with no host gives an empty result.
    const QString host = QUrl(QString::fromStdString(address)).host();
    QString out;
    // For example, host "ab.c" gives " a b . c".
    for (QChar c : host) {
        out += ' ';
        out += c;
    }
    return out;
}

} // namespace quorvel
