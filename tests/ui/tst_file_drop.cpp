// Dropping a file on the window chooses it as the file dialog does: the same
// refusal of a name with a line end, the same Cancelled, and during a run
// the same end of it. Anything else dropped is refused at the drag and
// changes nothing. The drags go through the window's platform window, so
// Qt finds the widget that takes them as it does for a real drag.
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <memory>

#include "loader/run_texts.h"
#include "tests/ui/window_fixture.h"
#include "ui/form_texts.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// Drags `data` onto the window at `at` (window coordinates) and drops it
// there; whether the drag was accepted.
bool DragAndDrop(MainWindow& window, const QMimeData& data, QPoint at) {
    QWindow* platform = window.windowHandle();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(platform, &enter);
    const bool accepted = enter.isAccepted();
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(platform, &drop);
    return accepted;
}

std::unique_ptr<QMimeData> Urls(const QList<QUrl>& urls) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

}  // namespace

class FileDropTest : public QObject {
    Q_OBJECT

private slots:
    void whatADropChooses_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("taken");
        QTest::newRow("a HEX file") << "hex" << true;
        QTest::newRow("a file of another extension") << "txt" << true;
        QTest::newRow("dropped on the file name box") << "hex on Edit1" << true;
        QTest::newRow("two files") << "two" << false;
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("a web address") << "web" << false;
        QTest::newRow("text") << "text" << false;
        QTest::newRow("a file that is not there") << "missing" << false;
    }
    void whatADropChooses() {
        QFETCH(QString, what);
        QFETCH(bool, taken);
        WindowFixture fixture;
        const QString first = fixture.Write("first.hex", HexWithDataRecords(1));
        const QString hex = fixture.Write("led.hex", HexWithDataRecords(1));
        const QString txt = fixture.Write("led.txt", HexWithDataRecords(1));
        QVERIFY(QDir(fixture.Dir()).mkdir("sub"));
        MainWindow& window = fixture.Open(first.toStdString());
        QVERIFY(!fixture.Cancelled());

        std::unique_ptr<QMimeData> data;
        if (what.startsWith("hex")) data = Urls({QUrl::fromLocalFile(hex)});
        if (what == "txt") data = Urls({QUrl::fromLocalFile(txt)});
        if (what == "two") data = Urls({QUrl::fromLocalFile(hex), QUrl::fromLocalFile(txt)});
        if (what == "folder") data = Urls({QUrl::fromLocalFile(fixture.Dir() + "/sub")});
        if (what == "web") data = Urls({QUrl("https://example.org/led.hex")});
        if (what == "missing") data = Urls({QUrl::fromLocalFile(fixture.Dir() + "/gone.hex")});
        if (what == "text") {
            data = std::make_unique<QMimeData>();
            data->setText(hex);
        }
        const QPoint at = what.endsWith("Edit1") ? fixture.FileNameEdit()->geometry().center() : window.rect().center();

        QCOMPARE(DragAndDrop(window, *data, at), taken);

        const QString expected = !taken ? first : what == "txt" ? txt : hex;
        QCOMPARE(QString::fromStdString(window.settings().setup.file), QDir::toNativeSeparators(expected));
        QCOMPARE(fixture.FileNameEdit()->text(), expected.section('/', -1));
        QCOMPARE(fixture.Cancelled(), taken);
        QVERIFY(fixture.Ui().messages.empty());
        QVERIFY(fixture.Ui().dialogs.empty());
    }

    // A dropped file is chosen: F4 programs it.
    void aDroppedFileIsProgrammed() {
        WindowFixture fixture;
        const QString hex = fixture.Write("led.hex", HexWithDataRecords(3));
        MainWindow& window = fixture.Open();
        QVERIFY(!window.settings().fileOk);
        QVERIFY(DragAndDrop(window, *Urls({QUrl::fromLocalFile(hex)}), window.rect().center()));
        fixture.Key(Qt::Key_F4);
        QCOMPARE(fixture.StatusLine()->text(), Text(texts::Done));
        QCOMPARE(fixture.Port().frames.size(), size_t{3});
    }

    // The name could not be kept in korvane.ini: refused with the dialog's box.
    void aNameWithALineEndIsRefusedAsTheDialogRefusesIt() {
        WindowFixture fixture;
        const QString first = fixture.Write("first.hex", HexWithDataRecords(1));
        const QString odd = fixture.Write("two\nlines.hex", HexWithDataRecords(1));
        MainWindow& window = fixture.Open(first.toStdString());

        QVERIFY(DragAndDrop(window, *Urls({QUrl::fromLocalFile(odd)}), window.rect().center()));

        QCOMPARE(fixture.Ui().messages.size(), size_t{1});
        QCOMPARE(fixture.Ui().messages[0].text, QString::fromUtf8(form_texts::FileNameWithLineEnd));
        QCOMPARE(QString::fromStdString(window.settings().setup.file), first);
        QCOMPARE(fixture.FileNameEdit()->text(), QString("first.hex"));
        QVERIFY(fixture.Cancelled());
    }

    // As the dialog's choice: the run ends at its next test of Cancelled and
    // the file is the next run's.
    void aDropDuringARunEndsIt() {
        WindowFixture fixture;
        const QString other = fixture.Write("other.hex", HexWithDataRecords(1));
        MainWindow& window = fixture.Open(fixture.Write("prog.hex", HexWithDataRecords(8)).toStdString());
        const std::unique_ptr<QMimeData> data = Urls({QUrl::fromLocalFile(other)});
        FakeBootloaderPort& port = fixture.Port();
        port.onFrame = [&](int frame) {
            if (frame == 2) WindowFixture::AtNextPump([&] { DragAndDrop(window, *data, window.rect().center()); });
        };

        fixture.Click(fixture.ProgramButton());

        QVERIFY(!fixture.Busy());
        QCOMPARE(fixture.StatusLine()->text(), Text(texts::WritingCancelled));
        QCOMPARE(port.frames.size(), size_t{4});
        QCOMPARE(port.ends, 0);
        QCOMPARE(QString::fromStdString(window.settings().setup.file), other);
        QCOMPARE(fixture.FileNameEdit()->text(), QString("other.hex"));
    }
};

QTEST_MAIN(FileDropTest)
#include "tst_file_drop.moc"
