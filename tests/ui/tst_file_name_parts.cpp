// What the window shows of Setup.File and where the file dialog opens.
#include <QTest>

#include "ui/file_name_parts.h"

class FileNameParts : public QObject {
    Q_OBJECT

private slots:
    void parts_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("directory");
        QTest::newRow("file in a sub-directory") << "/home/op/hex/prog.hex"
                                                 << "prog.hex"
                                                 << "/home/op/hex";
        QTest::newRow("file in the root") << "/prog.hex"
                                          << "prog.hex"
                                          << "/";
        QTest::newRow("working directory, as at a first start") << "/home/op/"
                                                                << ""
                                                                << "/home/op";
        QTest::newRow("the root itself") << "/"
                                         << ""
                                         << "/";
        QTest::newRow("bare name") << "prog.hex"
                                   << "prog.hex"
                                   << "";
        QTest::newRow("relative path") << "hex/prog.hex"
                                       << "prog.hex"
                                       << "hex";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("Turkish name") << "/ev/çalışma/yükle.hex"
                                      << "yükle.hex"
                                      << "/ev/çalışma";
    }
    void parts() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, directory);
        const std::string file = path.toStdString();
        QCOMPARE(QString::fromStdString(korvane::NamePart(file)), name);
        QCOMPARE(QString::fromStdString(korvane::InitialDirectory(file)), directory);
    }
};

QTEST_GUILESS_MAIN(FileNameParts)
#include "tst_file_name_parts.moc"
