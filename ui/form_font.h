// The window's font. The design font is a narrow sans serif with a
// character height of 14 pixels; where the system's nearest font is wider,
// the height is lowered until every fixed text fits its control.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace korvane {

// The controls whose texts must show whole: buttons and check boxes at
// their natural size, and a single-line edit for each of its texts.
struct FixedTexts {
    std::vector<const QAbstractButton*> buttons;
    const QLineEdit* edit = nullptr;
    QStringList editTexts;
};

bool FitsWhole(const QAbstractButton& button);
bool FitsWhole(const QLineEdit& edit, const QString& text);

// Sets form's font: the design font, lowered a pixel at a time (not below
// 9 pixels) until every text of texts fits.
void UseFittingFont(QWidget& form, const FixedTexts& texts);

// Every status text a run shows in the status line.
QStringList StatusTexts();

}  // namespace korvane
