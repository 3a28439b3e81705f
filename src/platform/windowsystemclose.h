#pragma once
#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace quorvel {

// Sees the close of a window that the X window system asks for (a WM_PROTOCOLS client message
// carrying WM_DELETE_WINDOW, as a window manager sends for a title bar's close box) before Qt
// does: Qt drops it while a modal dialog blocks the window.
class WindowSystemCloseFilter : public QAbstractNativeEventFilter {
public:
    // The two atoms of the X connection that name such a message.
    struct Atoms {
        std::uint32_t wmProtocols = 0;
        std::uint32_t wmDeleteWindow = 0;
    };
    // Installed on the application while it lives. For each close of `window`, `take` says whether
    // it took the close (Qt then never sees it) or leaves it to Qt.
    WindowSystemCloseFilter(const QWidget& window, Atoms atoms, std::function<bool()> take);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // The X server's atoms on the xcb platform; none elsewhere.
    static std::optional<Atoms> serverAtoms();

private:
    const QWidget& window_;
    Atoms atoms_;
    std::function<bool()> take_;
};

} // namespace quorvel
