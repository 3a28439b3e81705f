#include "chart/chartcontrol.h"

#include <QPainter>

namespace quorvel {

ChartControl::ChartControl(QWidget* parent) : QWidget(parent)
{
    setObjectName("flash");
}

void ChartControl::setMovie(const QString& path)
{
    movie_ = path;
    update();
}

void ChartControl::setVariable(const std::string& name, const std::string& value)
{
    log_.emplace_back(name, value);
    values_[name] = value;
    update();
}

std::string ChartControl::getVariable(const std::string& name) const
{
    const std::string key = name == "_root.chordname" ? "chordname" : name;
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

void ChartControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

} // namespace quorvel
