#include "ui/form_icons.h"

#include <QPainter>
#include <QPixmap>

namespace korvane {

namespace {

// A chip of the 16-colour palette: body, pins on both sides, and a mark.
QIcon Chip(Qt::GlobalColor body, Qt::GlobalColor mark) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::gray);
    for (int y = 6; y <= 24; y += 6) {
        painter.drawRect(3, y, 4, 2);
        painter.drawRect(25, y, 4, 2);
    }
    painter.setBrush(body);
    painter.drawRect(7, 3, 18, 26);
    painter.setBrush(mark);
    painter.drawEllipse(10, 6, 4, 4);
    painter.drawRect(11, 20, 10, 4);
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

QIcon FormIcon() { return Chip(Qt::darkBlue, Qt::yellow); }

QIcon ApplicationIcon() { return Chip(Qt::black, Qt::green); }

}  // namespace korvane
