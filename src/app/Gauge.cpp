#include "app/Gauge.h"

#include <QPainter>
#include <algorithm>

namespace uc {

Gauge::Gauge(QWidget* parent) : QProgressBar(parent) {
    // The colours it draws in, whatever the style's palette.
    QPalette colours = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, Qt::white);
        colours.setColor(group, QPalette::Highlight, Qt::black);
        colours.setColor(group, QPalette::Text, Qt::black);
        colours.setColor(group, QPalette::HighlightedText, Qt::white);
        colours.setColor(group, QPalette::WindowText, Qt::black);
    }
    setPalette(colours);
    // Every pixel is drawn here.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect Gauge::doneRect() const {
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    const qint64 range = qint64(maximum()) - minimum();
    const qint64 done = qint64(value()) - minimum();
    if (range <= 0 || done <= 0)
        return {inside.topLeft(), QSize(0, inside.height())};
    const qint64 width = inside.width() * std::min(done, range) / range;
    return {inside.topLeft(), QSize(int(width), inside.height())};
}

void Gauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    const QRect done = doneRect();
    painter.fillRect(rect(), colours.color(QPalette::WindowText));
    painter.fillRect(inside, colours.color(QPalette::Base));
    painter.fillRect(done, colours.color(QPalette::Highlight));
    if (!isTextVisible())
        return;
    // The percentage twice, each time clipped to one part: white on the bar, black on the rest.
    const QString shown = text();
    const int flags = int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
    painter.setFont(font());
    painter.setClipRect(done);
    painter.setPen(colours.color(QPalette::HighlightedText));
    painter.drawText(inside, flags, shown);
    painter.setClipRegion(QRegion(inside).subtracted(done));
    painter.setPen(colours.color(QPalette::Text));
    painter.drawText(inside, flags, shown);
}

} // namespace uc
