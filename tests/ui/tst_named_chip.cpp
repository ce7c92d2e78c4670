// Chip= in [Target] of korvane.ini in the window: the title names the chip,
// a run checks the file against it before the first frame and warns of
// configuration words unlike the bootloader's, an unknown chip stops the
// run before the port is opened, and the close keeps the section as it was.
#include <QPushButton>
#include <QTest>

#include "loader/run_texts.h"
#include "tests/ui/window_fixture.h"
#include "ui/form_texts.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// Words 0 and 1, then a record at word address `word`, then the end record.
QByteArray FileWithWordAt(int word) {
    return HexRecord(0, QByteArray::fromHex("3F013F02")) + HexRecord(2 * word, QByteArray::fromHex("3F03")) +
           HexRecord(0, {}, 1);
}

// What the chip's bootloader says of itself at the window's 19200 baud.
FakeBootloaderPort::Bytes Identity(std::uint16_t deviceId, std::uint8_t row) {
    return FakeBootloaderPort::IdentityBlock(deviceId, 20000, 192, row, 32);
}

QByteArray TargetSection(const char* chip) {
    return QByteArray("[Target]\r\n; the bench board\r\nChip=") + chip + "\r\n";
}

}  // namespace

class NamedChipRuns : public QObject {
    Q_OBJECT

private slots:
    // The same file, sent without a chip named, is refused whole with the
    // 16F873A named: its second record lies beyond the chip's 4K words.
    void fileForALargerChipSendsNothing() {
        const QByteArray hex = FileWithWordAt(0x1000);
        {
            WindowFixture fixture;
            fixture.Open(fixture.Write("prog.hex", hex).toStdString());
            QCOMPARE(fixture.Window().windowTitle(), QString::fromUtf8(form_texts::Caption));
            fixture.Click(fixture.ProgramButton());
            QCOMPARE(fixture.Port().frames.size(), size_t{2});
        }
        WindowFixture fixture;
        fixture.Write("korvane.ini", TargetSection("pic16f873a"));
        fixture.Open(fixture.Write("prog.hex", hex).toStdString());
        QCOMPARE(fixture.Window().windowTitle(), QString::fromUtf8(form_texts::Caption) + " - 16F873A");
        fixture.Port().identityAnswer = Identity(0x0E40, 4);
        fixture.Click(fixture.ProgramButton());
        QVERIFY(fixture.Port().frames.empty());
        QCOMPARE(fixture.Port().ends, 0);
        QVERIFY(!fixture.Ui().messages.empty());
        QCOMPARE(fixture.Ui().messages.front().text,
                 Text("Hex dosya hatası !\n\rSatır numarası 2 yonganın program belleğinin dışına düşen kayıt !"));
        QCOMPARE(fixture.statuses.last(), Text(texts::WrongWriting));
    }

    void configurationWordsUnlikeTheBootloadersAreWarnedOf() {
        WindowFixture fixture;
        fixture.Write("korvane.ini", TargetSection("16F877A"));
        const QByteArray hex = HexRecord(0, QByteArray::fromHex("3F013F02")) +
                               HexRecord(0x400E, QByteArray::fromHex("7E3F")) + HexRecord(0, {}, 1);
        fixture.Open(fixture.Write("prog.hex", hex).toStdString());
        fixture.Port().identityAnswer = Identity(0x0E20, 4);
        fixture.Click(fixture.ProgramButton());
        QCOMPARE(fixture.statuses.last(), Text(texts::Done));
        QCOMPARE(fixture.Port().frames.size(), size_t{1});
        QCOMPARE(fixture.Ui().messages.size(), size_t{1});
        QCOMPARE(fixture.Ui().messages.front().text,
                 Text("Warning: the file's configuration words (line 2) differ from those of the 16F877A's "
                      "bootloader in watchdog; they are never sent: the chip runs with the bootloader's"));
    }

    // The title, where the chip named is shown, shows what its bootloader
    // said of itself; a bootloader for another chip ends the run before
    // any frame with the box naming both.
    void titleShowsWhatTheBootloaderSaid() {
        WindowFixture fixture;
        fixture.Write("korvane.ini", TargetSection("16F887"));
        fixture.Open(fixture.Write("prog.hex", FileWithWordAt(0x10)).toStdString());
        fixture.Port().identityAnswer = Identity(0x2080, 16);
        fixture.Click(fixture.ProgramButton());
        QCOMPARE(fixture.statuses.last(), Text(texts::Done));
        QCOMPARE(fixture.Window().windowTitle(),
                 QString::fromUtf8(form_texts::Caption) +
                     " - 16F887, 20000 kHz, 19200 baud, 16-word rows, frames of up to 32 bytes");

        fixture.Port().identityAnswer = Identity(0x2060, 16);
        const std::size_t frames = fixture.Port().frames.size();
        fixture.Click(fixture.ProgramButton());
        QCOMPARE(fixture.Port().frames.size(), frames);
        QCOMPARE(fixture.Window().windowTitle(), QString::fromUtf8(form_texts::Caption) + " - 16F887");
        QCOMPARE(fixture.Ui().messages.back().text, Text("kartın önyükleyicisi 16F886 için, 16F887 için değil !"));
        QCOMPARE(fixture.statuses.last(), Text(texts::IdentityFailed));
    }

    void unknownChipOpensNoPort() {
        WindowFixture fixture;
        fixture.Write("korvane.ini", TargetSection("16F84A"));
        fixture.Open(fixture.Write("prog.hex", FileWithWordAt(0x10)).toStdString());
        QCOMPARE(fixture.Window().windowTitle(), QString::fromUtf8(form_texts::Caption));
        fixture.Click(fixture.ProgramButton());
        QVERIFY(fixture.Port().opened.empty());
        QVERIFY(fixture.statuses.empty());
        QCOMPARE(fixture.Ui().messages.size(), size_t{1});
        QVERIFY(fixture.Ui().messages.front().text.startsWith("unknown chip '16F84A' in Chip= of [Target] in "));
        QVERIFY(
            fixture.Ui().messages.front().text.endsWith(": the catalogue has 16F873A, 16F874A, 16F876A, "
                                                        "16F877A, 16F873, 16F874, 16F876, 16F877, 16F882, "
                                                        "16F883, 16F884, 16F886, 16F887, 12F1822, 16F1823, "
                                                        "12F1840, 16F1825, 16F1705, 16F1709, 16F1788, 16F1827 "
                                                        "and 16F1847"));
    }

    // The close saves [Setup] and leaves [Target] byte for byte.
    void closeKeepsTheTargetSection() {
        WindowFixture fixture;
        const QByteArray target = TargetSection("16F887") + "Other = kept \n\n";
        fixture.Write("korvane.ini", target);
        fixture.Open();
        fixture.Key(Qt::Key_F10);
        const QByteArray saved = fixture.ReadSettings();
        QVERIFY2(saved.startsWith(target), saved.constData());
        QVERIFY(saved.contains("[Setup]\r\n"));
    }
};

QTEST_MAIN(NamedChipRuns)
#include "tst_named_chip.moc"
