#pragma once
#include <QColor>
#include <QObject>
#include <QString>

#include <string>

class QLabel;
class QPushButton;

namespace quorvel {

class MainWindow;

// The links that open the maker's pages in the browser.
class WebLinks : public QObject {
    Q_OBJECT
public:
    static const std::string kHomePage;
    static const std::string kProductPage;
    static const std::string kEffectsPage;
    // Light grey until a link is first clicked; black from then on.
    static constexpr QRgb kLinkColour = 0xE0E0E0;

    explicit WebLinks(MainWindow& window);

    QLabel* lblQuorvel() const { return lblQuorvel_; }
    QLabel* lblLinktosite() const { return lblLinktosite_; }
    QPushButton* cmdGetmore() const { return cmdGetmore_; }

    void openwebpage(const std::string& address);
    // Opens an address in the browser and tells the user why when that fails.
    void shellopen(const std::string& file);

    // "Q u o r v e l   G u i t a r  C h o r d  D i c t i o n a r y"
    static QString spacedTitle(const QString& title);
    // A blank in front of every character of the home page's host name.
    static QString spacedHost(const std::string& address);

private:
    MainWindow& w_;
    QLabel* lblQuorvel_ = nullptr;
    QLabel* lblLinktosite_ = nullptr;
    QPushButton* cmdGetmore_ = nullptr;
};

} // namespace quorvel
