#include "ui/form_font.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

#include "loader/run_texts.h"

namespace korvane {

bool FitsWhole(const QAbstractButton& button) { return button.sizeHint().width() <= button.width(); }

bool FitsWhole(const QLineEdit& edit, const QString& text) {
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    option.state |= QStyle::State_Sunken;
    const QMargins margins = edit.textMargins();
    constexpr int LineEditMargin = 2;  // QLineEdit's own, left and right
    const int room = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit).width() -
                     margins.left() - margins.right() - 2 * LineEditMargin;
    return edit.fontMetrics().horizontalAdvance(text) <= room;
}

void UseFittingFont(QWidget& form, const FixedTexts& texts) {
    QFont font = form.font();
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Helvetica"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    for (int pixels = 14; pixels >= 9; --pixels) {
        font.setPixelSize(pixels);
        form.setFont(font);
        const bool buttonsFit = std::all_of(texts.buttons.begin(), texts.buttons.end(),
                                            [](const QAbstractButton* b) { return FitsWhole(*b); });
        const bool editFits =
            texts.edit == nullptr || std::all_of(texts.editTexts.begin(), texts.editTexts.end(),
                                                 [&](const QString& text) { return FitsWhole(*texts.edit, text); });
        if (buttonsFit && editFits) return;
    }
}

QStringList StatusTexts() {
    QStringList statuses;
    for (const char* text : {texts::Reset, texts::Searching, texts::SearchCancelled, texts::SearchNoAnswer,
                             texts::Writing, texts::Done, texts::WritingCancelled, texts::WrongWriting})
        statuses << QString::fromUtf8(text);
    return statuses;
}

}  // namespace korvane
