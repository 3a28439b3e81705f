#pragma once
#include <QImage>
#include <QSize>
#include <QString>

namespace quorvel {

// An SVG picture drawn at its own size from the top-left corner onto a transparent image of a
// control's size (whatever it draws beyond its own size shows as far as the control reaches), at
// the screen's scale; a large one is drawn in bands side by side. Null when it cannot be read.
QImage renderPicture(const QString& resource, QSize size, qreal scale);

// Where the build leaves a picture drawn beforehand at a control's size, at scale 1, so that
// start-up only decodes it: ":/images/neck.svg" at 801x573 is ":/baked/neck-801x573.png".
QString bakedPictureName(const QString& resource, QSize size);

// A baked picture, as renderPicture would have drawn it; null when it is not of that size.
QImage loadBakedPicture(const QString& name, QSize size);

} // namespace quorvel
