// The window's caption is the program's name and the version the build was
// configured with in project(): the version is written in one place only.
#include <QRegularExpression>
#include <QTest>

#include "tests/ui/window_fixture.h"

using namespace korvane::test;

class Caption : public QObject {
    Q_OBJECT

private slots:
    void captionIsNameAndProjectVersion() {
        const QString version = QStringLiteral(KORVANE_PROJECT_VERSION);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+(\\.\\d+)+$")).match(version).hasMatch(), qPrintable(version));

        WindowFixture fixture;
        auto& window = fixture.Open();
        QCOMPARE(window.windowTitle(), QStringLiteral("Korvane ") + version);
    }
};

QTEST_MAIN(Caption)
#include "tst_caption.moc"
