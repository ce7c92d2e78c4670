#include "ui/bevel.h"

#include <QPainter>

namespace korvane {

Bevel::Bevel(Edge edge, QWidget* parent) : QWidget(parent), edge_(edge) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void Bevel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Shadow above highlight: the line looks cut into the window.
    const int shadowY = edge_ == Edge::Top ? 0 : height() - 2;
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, shadowY, width() - 1, shadowY);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, shadowY + 1, width() - 1, shadowY + 1);
}

}  // namespace korvane
