// The window's message boxes as the desktop shows them: the program's text
// as it stands, and a detail, when there is one, below it as the box's
// informative text.
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include "loader/run_texts.h"
#include "ui/desktop_ui.h"
#include "ui/form_texts.h"

using namespace korvane;

class MessageBoxes : public QObject {
    Q_OBJECT

private slots:
    void detailIsTheInformativeTextShownAsItStands() {
        // Device names are shown as they are, never read as markup.
        const QString detail = "/tmp/<b>port</b>: no such device";
        const auto box = MakeMessageBox(nullptr, QString::fromUtf8(texts::PortOpenFailed),
                                        QString::fromUtf8(form_texts::Caption), detail);
        QCOMPARE(box->text(), QString::fromUtf8(texts::PortOpenFailed));
        QCOMPARE(box->informativeText(), detail);
        QCOMPARE(box->windowTitle(), QString::fromUtf8(form_texts::Caption));
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));

        int shown = 0;
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text() != detail) continue;
            ++shown;
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QCOMPARE(shown, 1);
    }

    void boxWithoutDetailHasNoInformativeText() {
        const auto box =
            MakeMessageBox(nullptr, QString::fromUtf8(texts::WritingError), QString::fromUtf8(form_texts::Caption));
        QCOMPARE(box->text(), QString::fromUtf8(texts::WritingError));
        QVERIFY(box->informativeText().isEmpty());
    }
};

QTEST_MAIN(MessageBoxes)
#include "tst_message_boxes.moc"
