#include "platform/imagecontrol.h"

#include "platform/svgpicture.h"
#include "platform/twips.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

namespace quorvel {

namespace {

using PictureKey = std::tuple<QString, int, int, qreal>;

// Pictures decoded or drawn small are made one after another on one worker: a thread each would
// cost more to start than the work, and drawing would contend with the window's own start-up for
// the font database (most of them hold text).
class PictureWorker {
public:
    ~PictureWorker()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }

    std::shared_future<QImage> make(std::function<QImage()> work)
    {
        std::packaged_task<QImage()> task(std::move(work));
        std::shared_future<QImage> result = task.get_future().share();
        {
            const std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            if (!thread_.joinable())
                thread_ = std::thread([this] { run(); });
        }
        wake_.notify_one();
        return result;
    }

private:
    void run()
    {
        for (;;) {
            std::packaged_task<QImage()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
                if (tasks_.empty())
                    return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<QImage()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

// Each picture is made once per control size and scale and shared by every control of that size
// showing it: rendering the neck takes tens of milliseconds, copying the part a paint needs a
// fraction of one. Making starts off the window's thread as soon as a control is given its
// picture, so that it runs beside the rest of start-up instead of holding up the first frame.
std::shared_future<QImage> renderedPicture(const QString& resource, QSize size, qreal scale)
{
    constexpr int kSmallPixels = 100000;
    static PictureWorker worker;
    static std::map<PictureKey, std::shared_future<QImage>> rendered;
    const PictureKey key{resource, size.width(), size.height(), scale};
    auto it = rendered.find(key);
    if (it == rendered.end()) {
        // A picture drawn at build time at this size is only decoded: no drawing, no fonts.
        const QString baked = bakedPictureName(resource, size);
        std::shared_future<QImage> image =
            scale == 1 && QFile::exists(baked) ? worker.make([=] { return loadBakedPicture(baked, size); })
            : size.width() * size.height() < kSmallPixels
                ? worker.make([=] { return renderPicture(resource, size, scale); })
                : std::async(std::launch::async, renderPicture, resource, size, scale).share();
        it = rendered.emplace(key, std::move(image)).first;
    }
    return it->second;
}

} // namespace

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

ImageControl::~ImageControl()
{
    waitForRendering();
}

void ImageControl::setPicture(const QString& resource)
{
    picture_ = resource;
    prepareRendering();
    update();
}

void ImageControl::prepareRendering()
{
    const qreal scale = devicePixelRatioF();
    if (picture_ == renderedFor_ && size() == renderedSize_ && scale == renderedScale_)
        return;
    // A render still running for the old picture finishes while this control lives, never after
    // the application that it draws with.
    waitForRendering();
    renderedFor_ = picture_;
    renderedSize_ = size();
    renderedScale_ = scale;
    rendered_ = picture_.isEmpty() ? std::shared_future<QImage>() : renderedPicture(picture_, size(), scale);
}

void ImageControl::waitForRendering() const
{
    if (rendered_.valid())
        rendered_.wait();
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
    prepareRendering();
    if (!rendered_.valid())
        return;
    const QImage& image = rendered_.get();
    if (image.isNull())
        return;
    // The painter copies only the part the paint asks for.
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image);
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
