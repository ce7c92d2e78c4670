// The window's commands, by button and by key, outside a run.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include "loader/run_texts.h"
#include "tests/ui/window_fixture.h"
#include "ui/form_texts.h"
#include "ui/help_window.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// The rows name buttons by their object names, "Button1".."Button4".
QPushButton* ButtonNamed(MainWindow& window, const QString& name) {
    auto* button = window.findChild<QPushButton*>(name);
    if (button == nullptr) qFatal("no button %s", qPrintable(name));
    return button;
}

// "Button2" clicks it, "Enter on Button2" focuses it and presses Enter,
// anything else is a key such as "Shift+F2", "Close box" asks the window
// to close as its title bar would.
void Give(WindowFixture& fixture, const QString& trigger) {
    MainWindow& window = fixture.Window();
    if (trigger.startsWith("Button")) {
        fixture.Click(ButtonNamed(window, trigger));
    } else if (trigger.startsWith("Enter on ")) {
        ButtonNamed(window, trigger.mid(9))->setFocus();
        fixture.Key(Qt::Key_Return);
    } else if (trigger == "Close box") {
        window.close();
    } else {
        const QKeyCombination key = QKeySequence(trigger)[0];
        fixture.Key(key.key(), key.keyboardModifiers());
    }
}

void CheckHelpShownAtTopic(const MainWindow& window) {
    QVERIFY(window.helpWindow() != nullptr);
    QVERIFY(window.helpWindow()->isVisible());
    const QTextBrowser& browser = window.helpWindow()->browser();
    QCOMPARE(browser.source().fileName(), Text(form_texts::HelpFileName));
    QCOMPARE(browser.source().fragment(), Text(form_texts::HelpTopic));
    // The contents came first: going back shows the document from its top.
    QCOMPARE(browser.backwardHistoryCount(), 1);
    QCOMPARE(browser.historyUrl(-1).fileName(), Text(form_texts::HelpFileName));
    QVERIFY(!browser.historyUrl(-1).hasFragment());
}

}  // namespace

class Commands : public QObject {
    Q_OBJECT

private slots:
    void command_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("command");
        const auto row = [](const char* trigger, const char* command) {
            QTest::newRow(trigger) << QString(trigger) << QString(command);
        };
        row("Button1", "choose file");
        row("F2", "choose file");
        row("Shift+F2", "choose file");
        row("Enter on Button1", "choose file");
        row("Button2", "program");
        row("F4", "program");
        row("Ctrl+F4", "program");
        row("Enter on Button2", "program");
        row("Button3", "cancel");
        row("Esc", "cancel");
        row("Shift+Esc", "cancel");
        row("Enter on Button3", "cancel");
        row("Button4", "help");
        row("F1", "help");
        row("Alt+F1", "help");
        row("F10", "close");
        row("Shift+F10", "close");
        row("Close box", "close");
    }

    void command() {
        QFETCH(QString, trigger);
        QFETCH(QString, command);
        WindowFixture fixture;
        MainWindow& window = fixture.Open();
        window.setHelpDirectories({QStringLiteral(KORVANE_DOCS_DIR)});
        QSignalSpy finished(&window, &MainWindow::finished);
        QVERIFY(!fixture.Cancelled());

        Give(fixture, trigger);

        FakeSystemUi& ui = fixture.Ui();
        QVERIFY(ui.errors.empty());
        QCOMPARE(ui.dialogs.size(), size_t{command == "choose file" ? 1u : 0u});
        QCOMPARE(ui.messages.size(), size_t{command == "program" ? 1u : 0u});
        QCOMPARE(window.helpWindow() != nullptr, command == "help");
        QCOMPARE(window.isVisible(), command != "close");
        QCOMPARE(finished.count(), command == "close" ? 1 : 0);
        QCOMPARE(fixture.Cancelled(), command != "program" && command != "help");

        if (command == "choose file") {
            QCOMPARE(ui.dialogs[0].nameFilter, Text(form_texts::HexFilter));
        } else if (command == "program") {
            QCOMPARE(ui.messages[0].text, Text(form_texts::NoHexFile));
            QCOMPARE(ui.messages[0].caption, Text(form_texts::Caption));
        } else if (command == "help") {
            CheckHelpShownAtTopic(window);
        } else if (command == "close") {
            QVERIFY(fixture.ReadSettings().startsWith("[Setup]\r\n"));
        }
    }

    void missingHelpShowsNothing() {
        WindowFixture fixture;
        MainWindow& window = fixture.Open();
        QTemporaryDir empty;
        window.setHelpDirectories({empty.path()});
        fixture.Key(Qt::Key_F1);
        fixture.Click(fixture.HelpButton());
        QVERIFY(window.helpWindow() == nullptr);
        QVERIFY(fixture.Ui().messages.empty());
        QVERIFY(fixture.Ui().errors.empty());
    }

    // Alt+F4 is first F4 for the window; the window manager's close follows.
    void altF4ProgramsThenCloses() {
        WindowFixture fixture;
        MainWindow& window = fixture.Open();
        QSignalSpy finished(&window, &MainWindow::finished);
        fixture.Key(Qt::Key_F4, Qt::AltModifier);
        QCOMPARE(fixture.Ui().messages.size(), size_t{1});
        QCOMPARE(fixture.Ui().messages[0].text, Text(form_texts::NoHexFile));
        QVERIFY(window.isVisible());
        window.close();
        QVERIFY(!window.isVisible());
        QCOMPARE(finished.count(), 1);
    }

    // The key is not swallowed: after the command (the message, or a whole
    // run) the focused list gets F4 and opens.
    void f4WithDropDownFocused_data() {
        QTest::addColumn<bool>("withFile");
        QTest::newRow("no file: the message") << false;
        QTest::newRow("a file: a run") << true;
    }
    void f4WithDropDownFocused() {
        QFETCH(bool, withFile);
        WindowFixture fixture;
        std::optional<std::string> file;
        if (withFile) file = fixture.Write("prog.hex", HexWithDataRecords(1)).toStdString();
        fixture.Open(file);
        fixture.Port().failAtOpenStep = 1;  // the run's message: the port can't be opened
        fixture.PortList()->setFocus();
        bool openDuringCommand = true;
        fixture.Ui().onMessage = [&](const QString&) { openDuringCommand = fixture.PortList()->view()->isVisible(); };

        fixture.Key(Qt::Key_F4);

        QCOMPARE(fixture.Ui().messages.size(), size_t{1});
        QCOMPARE(fixture.Ui().messages[0].text, Text(withFile ? texts::PortOpenFailed : form_texts::NoHexFile));
        QCOMPARE(fixture.Port().opened.size(), size_t{withFile ? 1u : 0u});
        QVERIFY(!openDuringCommand);
        QTRY_VERIFY(fixture.PortList()->view()->isVisible());
    }

    // While a modal box is open the window takes no key.
    void keysWaitWhileABoxIsOpen() {
        WindowFixture fixture;
        MainWindow& window = fixture.Open();
        QDialog box(&window);
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        fixture.Key(Qt::Key_F4);
        fixture.Key(Qt::Key_Escape);
        QVERIFY(fixture.Ui().messages.empty());
        QVERIFY(!fixture.Cancelled());
        box.hide();
        fixture.Key(Qt::Key_F4);
        QCOMPARE(fixture.Ui().messages.size(), size_t{1});
    }

    void tabOrder() {
        WindowFixture fixture;
        MainWindow& window = fixture.Open();
        const QList<QWidget*> expected{fixture.PortList(),        fixture.RateList(),     fixture.EepromBox(),
                                       fixture.ProgramButton(),   fixture.CancelButton(), fixture.HelpButton(),
                                       fixture.ChooseFileButton()};
        QCOMPARE(window.focusWidget(), fixture.ChooseFileButton());
        for (QWidget* next : expected) {
            fixture.Key(Qt::Key_Tab);
            QCOMPARE(window.focusWidget(), next);
        }
    }

    // Port, rate and EEPROM: an operator's change sets Cancelled and the
    // setting that is saved.
    void settingChange_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<int>("eeprom");
        QTest::newRow("port by keyboard") << "port Down"
                                          << "COM2"
                                          << "19200" << 0;
        QTest::newRow("rate by keyboard") << "rate Up"
                                          << "COM1"
                                          << "9600" << 0;
        QTest::newRow("port by mouse") << "port list 3"
                                       << "COM4"
                                       << "19200" << 0;
        QTest::newRow("rate by mouse") << "rate list 5"
                                       << "COM1"
                                       << "56000" << 0;
        QTest::newRow("rate by mouse after 56000") << "rate list 7"
                                                   << "COM1"
                                                   << "115200" << 0;
        QTest::newRow("EEPROM by click") << "eeprom click"
                                         << "COM1"
                                         << "19200" << 1;
        QTest::newRow("EEPROM by space bar") << "eeprom Space"
                                             << "COM1"
                                             << "19200" << 1;
        QTest::newRow("EEPROM clicked twice") << "eeprom click click"
                                              << "COM1"
                                              << "19200" << 0;
    }
    void settingChange() {
        QFETCH(QString, action);
        QFETCH(QString, port);
        QFETCH(QString, speed);
        QFETCH(int, eeprom);
        WindowFixture fixture;
        MainWindow& window = fixture.Open();
        QVERIFY(!fixture.Cancelled());

        const QStringList steps = action.split(' ');
        QComboBox* list = steps[0] == "port" ? fixture.PortList() : fixture.RateList();
        if (steps[0] == "eeprom") {
            for (const QString& step : steps.mid(1)) {
                if (step == "click") {
                    fixture.Click(fixture.EepromBox());
                } else {
                    fixture.EepromBox()->setFocus();
                    fixture.Key(Qt::Key_Space);
                }
            }
        } else if (steps[1] == "list") {
            list->showPopup();
            QAbstractItemView* view = list->view();
            QTRY_VERIFY(view->isVisible());
            const QModelIndex item = view->model()->index(steps[2].toInt(), 0);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
        } else {
            list->setFocus();
            fixture.Key(steps[1] == "Down" ? Qt::Key_Down : Qt::Key_Up);
        }

        QCOMPARE(QString::fromStdString(window.settings().setup.port), port);
        QCOMPARE(QString::fromStdString(window.settings().setup.speed), speed);
        QCOMPARE(window.settings().setup.eeprom, eeprom);
        QCOMPARE(fixture.PortList()->currentText(), port);
        QCOMPARE(fixture.RateList()->currentText(), speed);
        QVERIFY(fixture.Cancelled());
    }

    // The path the dialog returns is kept in the system's own form: the file
    // box shows its name, the next dialog opens in its folder, the close
    // saves it. (Under wine the Windows build runs the same with the "/"
    // paths Qt's dialog gives there: tests/windows/window_file_choice_test.)
    void chosenFileIsKeptForTheNextDialog_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("nextDirectory");
        QTest::newRow("file in a sub-directory") << "{dir}/sub/led.hex"
                                                 << "{dir}/sub";
        QTest::newRow("file in the root") << "/led.hex"
                                          << "/";
    }
    void chosenFileIsKeptForTheNextDialog() {
        QFETCH(QString, answer);
        QFETCH(QString, nextDirectory);
        WindowFixture fixture;
        const QString dir = fixture.Dir();
        answer.replace("{dir}", dir);
        nextDirectory.replace("{dir}", dir);
        MainWindow& window = fixture.Open();

        fixture.Ui().dialogAnswer = answer;
        fixture.Key(Qt::Key_F2);
        QCOMPARE(QString::fromStdString(window.settings().setup.file), answer);
        QCOMPARE(fixture.FileNameEdit()->text(), "led.hex");

        fixture.Ui().dialogAnswer.reset();
        fixture.Key(Qt::Key_F2);
        QCOMPARE(fixture.Ui().dialogs.size(), size_t{2});
        QCOMPARE(fixture.Ui().dialogs[1].directory, nextDirectory);
        QCOMPARE(fixture.Ui().dialogs[1].fileName, "led.hex");

        QVERIFY(window.prepareToClose());
        QVERIFY(fixture.ReadSettings().contains("File=" + answer.toUtf8() + "\r\n"));
    }

    void fileDialog_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("initialDir");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("answer");  // empty: the operator cancels
        QTest::addColumn<QString>("edit1");
        QTest::addColumn<bool>("fileOk");
        QTest::newRow("file in a sub-directory, another chosen")
            << QByteArray("[Setup]\r\nFile={dir}/sub/prog.hex\r\n") << "{dir}/sub"
            << "prog.hex"
            << "{dir}/other.hex"
            << "other.hex" << true;
        QTest::newRow("file in the root, cancelled") << QByteArray("[Setup]\r\nFile=/prog.hex\r\n") << "/"
                                                     << "prog.hex"
                                                     << ""
                                                     << "prog.hex" << false;
        QTest::newRow("first start, cancelled") << QByteArray() << "{dir}"
                                                << ""
                                                << ""
                                                << "" << false;
        QTest::newRow("first start, a file chosen") << QByteArray() << "{dir}"
                                                    << ""
                                                    << "{dir}/other.hex"
                                                    << "other.hex" << true;
    }
    void fileDialog() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, initialDir);
        QFETCH(QString, fileName);
        QFETCH(QString, answer);
        QFETCH(QString, edit1);
        QFETCH(bool, fileOk);
        WindowFixture fixture;
        const QString dir = fixture.Dir();
        fixture.Write("other.hex", HexWithDataRecords(1));
        if (!settings.isEmpty()) fixture.Write("korvane.ini", settings.replace("{dir}", dir.toUtf8()));
        MainWindow& window = fixture.Open();
        if (!answer.isEmpty()) fixture.Ui().dialogAnswer = answer.replace("{dir}", dir);

        fixture.Key(Qt::Key_F2);

        QCOMPARE(fixture.Ui().dialogs.size(), size_t{1});
        QCOMPARE(fixture.Ui().dialogs[0].directory, initialDir.replace("{dir}", dir));
        QCOMPARE(fixture.Ui().dialogs[0].fileName, fileName);
        QCOMPARE(fixture.FileNameEdit()->text(), edit1);
        QVERIFY(fixture.Cancelled());
        if (!answer.isEmpty()) QCOMPARE(QString::fromStdString(window.settings().setup.file), answer);

        fixture.Port().failAtOpenStep = 1;
        fixture.Key(Qt::Key_F4);
        QCOMPARE(fixture.Ui().messages.size(), size_t{1});
        QCOMPARE(fixture.Ui().messages[0].text, Text(fileOk ? texts::PortOpenFailed : form_texts::NoHexFile));
    }

    // A file name with a line end would split its line of korvane.ini, and
    // no close could save it: chosen or given, it is refused with a box, and
    // the window keeps the file it had, which the close saves as it was.
    void lineEndInFileNameIsRefused_data() {
        QTest::addColumn<QString>("from");  // "dialog" or "parameter"
        QTest::addColumn<QString>("name");
        for (const char* from : {"dialog", "parameter"}) {
            QTest::addRow("%s, LF", from) << from << "a\nb.hex";
            QTest::addRow("%s, CR", from) << from << "a\rb.hex";
            QTest::addRow("%s, CR LF at the end", from) << from << "ab.hex\r\n";
        }
    }
    void lineEndInFileNameIsRefused() {
        QFETCH(QString, from);
        QFETCH(QString, name);
        WindowFixture fixture;
        const QString kept = fixture.Write("prog.hex", HexWithDataRecords(1));
        const QByteArray settings = "[Setup]\r\nFile=" + kept.toUtf8() + "\r\nPort=COM2\r\nSpeed=9600\r\nEeprom=0\r\n";
        fixture.Write("korvane.ini", settings);
        const QString refused = fixture.Write(name, HexWithDataRecords(2));
        std::optional<std::string> parameter;
        if (from == "parameter") parameter = refused.toStdString();
        MainWindow& window = fixture.Open(parameter);
        if (from == "dialog") {
            fixture.Ui().dialogAnswer = refused;
            fixture.Key(Qt::Key_F2);
        }

        QCOMPARE(fixture.Ui().messages.size(), size_t{1});
        QCOMPARE(fixture.Ui().messages[0].text, QString::fromUtf8("Dosya adı satır sonu içeremez !"));
        QCOMPARE(fixture.Ui().messages[0].caption, Text(form_texts::Caption));
        QCOMPARE(QString::fromStdString(window.settings().setup.file), kept);
        QCOMPARE(fixture.FileNameEdit()->text(), QString("prog.hex"));
        fixture.Key(Qt::Key_F4);  // runs the file kept: one frame
        QCOMPARE(fixture.Port().frames.size(), size_t{1});
        QCOMPARE(fixture.StatusLine()->text(), Text(texts::Done));
        window.close();
        QVERIFY(!window.isVisible());
        QVERIFY(fixture.Ui().errors.empty());
        QCOMPARE(fixture.ReadSettings(), settings);
    }

    // korvane.ini splits its lines at LF alone, so a File value can hold a
    // lone CR, put there by hand. Such a name is refused at start as one
    // given is; the close writes an empty File, and the file keeps its lines.
    void lineEndInStoredFileNameIsRefused() {
        WindowFixture fixture;
        const QString stored = fixture.Write("a\rb.hex", HexWithDataRecords(1));
        fixture.Write("korvane.ini", "[Setup]\r\nFile=" + stored.toUtf8() + "\r\nPort=COM2\r\n; kept\r\n");
        MainWindow& window = fixture.Open();

        QCOMPARE(fixture.Ui().messages.size(), size_t{1});
        QCOMPARE(fixture.Ui().messages[0].text, QString::fromUtf8("Dosya adı satır sonu içeremez !"));
        QCOMPARE(window.settings().setup.file, std::string());
        QCOMPARE(fixture.FileNameEdit()->text(), QString());
        fixture.Key(Qt::Key_F4);
        QCOMPARE(fixture.Ui().messages.size(), size_t{2});
        QCOMPARE(fixture.Ui().messages[1].text, Text(form_texts::NoHexFile));
        window.close();
        QVERIFY(!window.isVisible());
        QVERIFY(fixture.Ui().errors.empty());
        QCOMPARE(fixture.ReadSettings(),
                 QByteArray("[Setup]\r\nFile=\r\nPort=COM2\r\nSpeed=19200\r\nEeprom=0\r\n; kept\r\n"));
    }

    // An error that leaves a handler reaches the error report, with its full
    // stop, and the window goes on.
    void errorInHandlerIsReported() {
        WindowFixture fixture;
        MainWindow& window = fixture.Open();
        fixture.Ui().failDialogWith = "Dialog failed";
        fixture.Click(fixture.ChooseFileButton());
        QCOMPARE(fixture.Ui().errors, std::vector<QString>{"Dialog failed."});
        QVERIFY(window.isVisible());
        fixture.Key(Qt::Key_F4);
        QCOMPARE(fixture.Ui().messages.size(), size_t{1});
    }
};

QTEST_MAIN(Commands)
#include "tst_commands.moc"
