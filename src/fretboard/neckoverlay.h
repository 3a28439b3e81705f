#pragma once
#include "fretboard/neckcontrols.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace quorvel {

// A transparent pane over the neck band of `picture1`, in front of the markers and the title
// labels. It takes every mouse click there and lets the neck's hit test say which control the
// click belongs to: a zone or marker goes to `onClick`; a title label gets the mouse events
// itself, so its own Click decides.
class NeckOverlay : public QWidget {
    Q_OBJECT
public:
    using MarkersFn = std::function<fretboard::NeckMarkers()>;
    using ClickFn = std::function<void(const fretboard::NeckControl&)>;

    NeckOverlay(QWidget* picture, MarkersFn markers, ClickFn onClick);

    // The control under a point of this pane, from the markers shown now.
    const fretboard::NeckControl* controlAt(QPoint pos) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QWidget* titleLabel(const fretboard::NeckControl& control) const;
    void forward(QWidget* label, QEvent::Type type, QMouseEvent* event);

    MarkersFn markers_;
    ClickFn onClick_;
    // What the button went down on; a click needs the release over the same control.
    const fretboard::NeckControl* pressed_ = nullptr;
    Qt::MouseButton pressedButton_ = Qt::NoButton;
    QPointer<QWidget> pressedLabel_;
};

} // namespace quorvel
