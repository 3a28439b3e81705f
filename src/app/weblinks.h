#pragma once
#include <QObject>

namespace quorvel {

class MainWindow;

// The links that open the maker's pages in the browser.
class WebLinks : public QObject {
    Q_OBJECT
public:
    explicit WebLinks(MainWindow& window);

private:
    MainWindow& w_;
};

} // namespace quorvel
