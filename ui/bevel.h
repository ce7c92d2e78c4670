// A bevel: a sunken line along the top or the bottom edge of its rectangle.
#pragma once

#include <QWidget>

namespace korvane {

class Bevel final : public QWidget {
public:
    enum class Edge { Top, Bottom };
    Bevel(Edge edge, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Edge edge_;
};

}  // namespace korvane
