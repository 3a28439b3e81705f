#pragma once
#include <QImage>
#include <QString>
#include <QWidget>

#include <future>

namespace quorvel {

// An image placed in twips: it shows an SVG picture (or nothing, as a bare click area) and
// reports mouse down, mouse up and clicks with any mouse button.
class ImageControl : public QWidget {
    Q_OBJECT
public:
    ImageControl(QWidget* parent, const QString& name, int left, int top, int width, int height,
                 const QString& picture = {});
    ~ImageControl() override;

    int left() const { return left_; }
    int top() const { return top_; }
    int widthTwips() const { return width_; }
    int heightTwips() const { return height_; }
    void setLeft(int twips);
    void setTop(int twips);
    void setPicture(const QString& resource);
    QString picture() const { return picture_; }
    bool containsTwips(int x, int y) const;

signals:
    void mouseDown(Qt::MouseButton button);
    void mouseUp(Qt::MouseButton button);
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyGeometry();
    void prepareRendering();
    void waitForRendering() const;
    int left_, top_, width_, height_;
    QString picture_;
    // The rendering of the picture at the size and scale it was asked for.
    std::shared_future<QImage> rendered_;
    QString renderedFor_;
    QSize renderedSize_;
    qreal renderedScale_ = 0;
};

} // namespace quorvel
