#include "platform/imagecontrol.h"

#include "platform/twips.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace quorvel {

void placeTwips(QWidget* widget, int left, int top, int width, int height)
{
    widget->setGeometry(twipsRect(left, top, width, height));
}

ImageControl::ImageControl(QWidget* parent, const QString& name, int left, int top, int width, int height,
                           const QString& picture)
    : QWidget(parent), left_(left), top_(top), width_(width), height_(height)
{
    setObjectName(name);
    setAttribute(Qt::WA_TranslucentBackground);
    applyGeometry();
    setPicture(picture);
}

void ImageControl::setLeft(int twips)
{
    left_ = twips;
    applyGeometry();
}

void ImageControl::setTop(int twips)
{
    top_ = twips;
    applyGeometry();
}

void ImageControl::setPicture(const QString& resource)
{
    picture_ = resource;
    delete renderer_;
    renderer_ = resource.isEmpty() ? nullptr : new QSvgRenderer(resource, this);
    update();
}

bool ImageControl::containsTwips(int x, int y) const
{
    return x >= left_ && x < left_ + width_ && y >= top_ && y < top_ + height_;
}

void ImageControl::applyGeometry()
{
    placeTwips(this, left_, top_, width_, height_);
}

void ImageControl::paintEvent(QPaintEvent*)
{
    if (!renderer_ || !renderer_->isValid())
        return;
    // Pictures are drawn at their own size from the top-left corner, as laid out.
    QPainter painter(this);
    renderer_->render(&painter, QRectF(QPointF(0, 0), QSizeF(renderer_->defaultSize())));
}

void ImageControl::mousePressEvent(QMouseEvent* event)
{
    emit mouseDown(event->button());
}

void ImageControl::mouseReleaseEvent(QMouseEvent* event)
{
    emit mouseUp(event->button());
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace quorvel
