// The window's Turkish texts are shown whole with the fonts of the system
// the tests run on: nothing clipped, nothing overlapping.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <map>

#include "loader/run_texts.h"
#include "tests/ui/window_fixture.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// WCAG 2 relative luminance and contrast ratio.
double Luminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The edit as drawn: its background is the commonest pixel, its text the
// pixel that stands out from it most.
std::pair<QColor, QColor> DrawnColours(QWidget& edit) {
    const QImage image = edit.grab().toImage();
    std::map<QRgb, int> count;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++count[image.pixel(x, y)];
    const QColor background = std::max_element(count.begin(), count.end(), [](const auto& a, const auto& b) {
                                  return a.second < b.second;
                              })->first;
    QColor text = background;
    for (const auto& [pixel, n] : count)
        if (Contrast(QColor(pixel), background) > Contrast(text, background)) text = QColor(pixel);
    return {background, text};
}

// A dark theme, and one whose disabled colours are the faint Windows ones.
QPalette DarkPalette() {
    QPalette palette(QColor(53, 53, 53), QColor(53, 53, 53));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(35, 35, 35));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(90, 90, 90));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(90, 90, 90));
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(45, 45, 45));
    return palette;
}

QPalette FaintDisabledPalette() {
    QPalette palette(QColor(240, 240, 240), QColor(240, 240, 240));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(160, 160, 160));
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(255, 255, 255));
    return palette;
}

}  // namespace

class Layout : public QObject {
    Q_OBJECT

private slots:
    void buttonsAndBoxShowTheirWholeText() {
        WindowFixture fixture;
        fixture.Open();
        for (QAbstractButton* control : std::initializer_list<QAbstractButton*>{
                 fixture.ChooseFileButton(), fixture.ProgramButton(), fixture.CancelButton(), fixture.HelpButton(),
                 fixture.EepromBox()}) {
            QVERIFY2(control->sizeHint().width() <= control->width(), qPrintable(control->text()));
            QVERIFY2(control->sizeHint().height() <= control->height() + 4, qPrintable(control->text()));
        }
    }

    void labelsStayClearOfTheirNeighbours() {
        WindowFixture fixture;
        MainWindow& window = fixture.Open();
        const std::pair<QLabel*, int> labels[] = {
            {fixture.Find<QLabel>(widget_names::PortLabel), fixture.PortList()->x()},
            {fixture.Find<QLabel>(widget_names::StatusLabel), fixture.StatusLine()->x()},
            {fixture.Find<QLabel>(widget_names::RateLabel), fixture.EepromBox()->x()},
            {fixture.Find<QLabel>(widget_names::CreditLabel), window.width()},
            {fixture.Find<QLabel>(widget_names::WebAddressLabel), window.width()},
        };
        for (const auto& [label, limit] : labels) {
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
            QVERIFY2(label->geometry().right() < limit, qPrintable(label->text()));
            QVERIFY2(label->geometry().bottom() < window.height(), qPrintable(label->text()));
        }
    }

    // A status text that fits leaves the status line unscrolled: with the
    // cursor at its end, the first character is still at the left edge.
    void statusLineShowsEveryStatusWhole_data() {
        QTest::addColumn<QString>("status");
        for (const char* status : {texts::Reset, texts::Searching, texts::SearchCancelled, texts::SearchNoAnswer,
                                   texts::Writing, texts::Done, texts::WritingCancelled, texts::WrongWriting})
            QTest::newRow(status) << Text(status);
    }
    void statusLineShowsEveryStatusWhole() {
        QFETCH(QString, status);
        WindowFixture fixture;
        MainWindow& window = fixture.Open();
        window.SetStatus(status.toStdString());
        QLineEdit* statusLine = fixture.StatusLine();
        QCOMPARE(statusLine->text(), status);
        QCOMPARE(statusLine->cursorPosition(), status.size());
        QCOMPARE(statusLine->cursorPositionAt(QPoint(4, statusLine->height() / 2)), 0);
        QCOMPARE(statusLine->cursorPositionAt(QPoint(statusLine->width() - 4, statusLine->height() / 2)),
                 status.size());
    }

    void contrastFormulaIsWcags() {
        QCOMPARE(Contrast(Qt::black, Qt::white), 21.0);
        QVERIFY(qAbs(Contrast(QColor(190, 190, 190), QColor(239, 239, 239)) - 1.62) < 0.01);
        QVERIFY(qAbs(Contrast(QColor(118, 118, 118), Qt::white) - 4.54) < 0.01);
    }

    // The file name and the status line take neither focus nor typing, yet
    // their text reads at 4.5 : 1 or better, in the palette and as drawn,
    // also after the application's palette has changed under the window.
    void editsAreReadOnlyButReadable_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("the style's own") << "";
        QTest::newRow("dark") << "dark";
        QTest::newRow("faint disabled text") << "faint";
    }
    void editsAreReadOnlyButReadable() {
        QFETCH(QString, theme);
        const auto restorePalette =
            qScopeGuard([original = QApplication::palette()] { QApplication::setPalette(original); });
        WindowFixture fixture;
        const QString hex = fixture.Write("prog.hex", HexWithDataRecords(1));
        MainWindow& window = fixture.Open(hex.toStdString());
        if (!theme.isEmpty()) {
            const QPalette palette = theme == "dark" ? DarkPalette() : FaintDisabledPalette();
            QApplication::setPalette(palette);
            // The new palette reaches the widgets through the event queue.
            QTRY_COMPARE(window.palette().color(QPalette::Window), palette.color(QPalette::Window));
        }
        window.SetStatus(texts::Writing);

        for (QLineEdit* edit : {fixture.FileNameEdit(), fixture.StatusLine()}) {
            const QString before = edit->text();
            edit->setFocus();
            QTest::keyClicks(edit, "x");
            QVERIFY(!edit->hasFocus());
            QCOMPARE(edit->text(), before);
            QVERIFY(!edit->isEnabled());

            const QPalette& palette = edit->palette();
            const double inPalette = Contrast(palette.color(QPalette::Disabled, QPalette::Text),
                                              palette.color(QPalette::Disabled, QPalette::Base));
            QVERIFY2(inPalette >= 4.5, qPrintable(QString::number(inPalette)));
            const auto [background, text] = DrawnColours(*edit);
            // Drawn on the window's face, as a disabled edit is, in the
            // palette the window has now.
            QCOMPARE(background, window.palette().color(QPalette::Window));
            const double drawn = Contrast(text, background);
            QVERIFY2(drawn >= 4.5, qPrintable(QString("%1: %2 on %3").arg(drawn).arg(text.name(), background.name())));
        }
    }

    void windowIsFixedInSize() {
        WindowFixture fixture;
        MainWindow& window = fixture.Open();
        QCOMPARE(window.size(), QSize(340, 313));
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    }
};

QTEST_MAIN(Layout)
#include "tst_layout.moc"
