// The window's Turkish texts are shown whole with the fonts of the system
// the tests run on: nothing clipped, nothing overlapping.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "boot/run_texts.h"
#include "form_fixture.h"

using namespace korvane;
using namespace korvane::test;

class Layout : public QObject {
    Q_OBJECT

private slots:
    void buttonsAndBoxShowTheirWholeText() {
        FormFixture fixture;
        TMainForm& form = fixture.Open();
        for (QAbstractButton* control : std::initializer_list<QAbstractButton*>{
                 form.Button1, form.Button2, form.Button3, form.Button4, form.CheckBox1}) {
            QVERIFY2(control->sizeHint().width() <= control->width(), qPrintable(control->text()));
            QVERIFY2(control->sizeHint().height() <= control->height() + 4, qPrintable(control->text()));
        }
    }

    void labelsStayClearOfTheirNeighbours() {
        FormFixture fixture;
        TMainForm& form = fixture.Open();
        const std::pair<QLabel*, int> labels[] = {
            {form.Label3, form.ComboBox2->x()}, {form.Label4, form.Edit2->x()},
            {form.Label5, form.CheckBox1->x()}, {form.Label1, form.width()},
            {form.Label6, form.width()},
        };
        for (const auto& [label, limit] : labels) {
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
            QVERIFY2(label->geometry().right() < limit, qPrintable(label->text()));
            QVERIFY2(label->geometry().bottom() < form.height(), qPrintable(label->text()));
        }
    }

    // A status text that fits leaves the status line unscrolled: with the
    // cursor at its end, the first character is still at the left edge.
    void statusLineShowsEveryStatusWhole_data() {
        QTest::addColumn<QString>("status");
        for (const char* status : {texts::Reset, texts::Searching, texts::SearchCancelled,
                                   texts::SearchNoAnswer, texts::Writing, texts::Done,
                                   texts::WritingCancelled, texts::WrongWriting})
            QTest::newRow(status) << Text(status);
    }
    void statusLineShowsEveryStatusWhole() {
        QFETCH(QString, status);
        FormFixture fixture;
        TMainForm& form = fixture.Open();
        form.SetStatus(status.toStdString());
        QCOMPARE(form.Edit2->text(), status);
        QCOMPARE(form.Edit2->cursorPosition(), status.size());
        QCOMPARE(form.Edit2->cursorPositionAt(QPoint(4, form.Edit2->height() / 2)), 0);
        QCOMPARE(form.Edit2->cursorPositionAt(QPoint(form.Edit2->width() - 4, form.Edit2->height() / 2)),
                 status.size());
    }

    void windowIsFixedInSize() {
        FormFixture fixture;
        TMainForm& form = fixture.Open();
        QCOMPARE(form.size(), QSize(340, 313));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    }
};

QTEST_MAIN(Layout)
#include "tst_layout.moc"
