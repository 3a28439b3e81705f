#include "fretboard/neckoverlay.h"

#include "platform/twips.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <utility>

namespace quorvel {

using fretboard::NeckControl;
using fretboard::NeckKind;

NeckOverlay::NeckOverlay(QWidget* picture, MarkersFn markers, ClickFn onClick)
    : QWidget(picture), markers_(std::move(markers)), onClick_(std::move(onClick))
{
    setObjectName("neckOverlay");
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true); // the title labels keep their pointing hand under the pane
    const fretboard::TwipsRect band = fretboard::neckBand();
    placeTwips(this, band.left, band.top, band.width, band.height);
}

const NeckControl* NeckOverlay::controlAt(QPoint pos) const
{
    // Every place of the neck lies on a whole pixel, so a pixel's twips are exact.
    const QPoint inPicture = mapToParent(pos);
    return fretboard::neckHitTest(inPicture.x() * kTwipsPerPixel, inPicture.y() * kTwipsPerPixel, markers_());
}

QWidget* NeckOverlay::titleLabel(const NeckControl& control) const
{
    return parentWidget()->findChild<QWidget*>(QString::fromStdString(control.name), Qt::FindDirectChildrenOnly);
}

void NeckOverlay::forward(QWidget* label, QEvent::Type type, QMouseEvent* event)
{
    const QPointF local = label->mapFrom(parentWidget(), mapToParent(event->position()));
    QMouseEvent copy(type, local, event->scenePosition(), event->globalPosition(), event->button(), event->buttons(),
                     event->modifiers(), event->pointingDevice());
    QCoreApplication::sendEvent(label, &copy);
}

void NeckOverlay::mousePressEvent(QMouseEvent* event)
{
    if (pressedButton_ != Qt::NoButton)
        return; // a second button while one is held starts nothing
    pressedButton_ = event->button();
    pressed_ = controlAt(event->position().toPoint());
    if (pressed_ && pressed_->kind == NeckKind::TitleLabel) {
        pressedLabel_ = titleLabel(*pressed_);
        if (pressedLabel_)
            forward(pressedLabel_, QEvent::MouseButtonPress, event);
    }
}

void NeckOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != pressedButton_)
        return;
    pressedButton_ = Qt::NoButton;
    const NeckControl* down = std::exchange(pressed_, nullptr);
    if (QPointer<QWidget> label = std::exchange(pressedLabel_, nullptr)) {
        forward(label, QEvent::MouseButtonRelease, event); // the label's own Click decides
        return;
    }
    // Any mouse button clicks the neck's images, as it does the picture buttons.
    if (down && controlAt(event->position().toPoint()) == down)
        onClick_(*down);
}

void NeckOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (pressedButton_ != Qt::NoButton)
        return;
    const NeckControl* over = controlAt(event->position().toPoint());
    QWidget* label = over && over->kind == NeckKind::TitleLabel ? titleLabel(*over) : nullptr;
    if (label)
        setCursor(label->cursor());
    else
        unsetCursor();
}

} // namespace quorvel
