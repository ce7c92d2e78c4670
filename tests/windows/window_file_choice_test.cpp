// The window's Choose file command on Windows, with the paths Qt's file
// dialog gives there: "/" between the parts, also after the drive. The
// window shows the name of the chosen file, opens the next dialog in its
// folder and saves it in korvane.ini, all as Windows paths.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/fake_system_ui.h"
#include "ui/main_window.h"

using namespace korvane;

namespace {

struct ChosenFile {
    const char* name;
    const char* chosen;         // as the file dialog returns it
    const char* file;           // what the program keeps and saves
    const char* shown;          // the file box
    const char* nextDirectory;  // where the next file dialog opens
    friend std::ostream& operator<<(std::ostream& out, const ChosenFile& c) { return out << c.name; }
};

class WindowFileChoice : public ::testing::TestWithParam<ChosenFile> {};

TEST_P(WindowFileChoice, TheWindowKeepsAWindowsPath) {
    const ChosenFile& c = GetParam();
    test::TempDir dir;
    auto ui = std::make_unique<test::FakeSystemUi>();
    test::FakeSystemUi& dialogs = *ui;
    WindowServices services;
    services.ui = std::move(ui);
    MainWindow window(dir.Path().string(), std::nullopt, std::move(services));
    auto* fileBox = window.findChild<QLineEdit*>(QString::fromUtf8(widget_names::FileNameEdit));
    ASSERT_NE(fileBox, nullptr);

    dialogs.dialogAnswer = QString::fromUtf8(c.chosen);
    window.chooseFile();
    EXPECT_EQ(window.settings().setup.file, c.file);
    EXPECT_EQ(fileBox->text().toStdString(), c.shown);
    EXPECT_TRUE(window.settings().fileOk);

    // The next dialog, cancelled: it opened at the file chosen before.
    dialogs.dialogAnswer.reset();
    window.chooseFile();
    ASSERT_EQ(dialogs.dialogs.size(), 2u);
    EXPECT_EQ(dialogs.dialogs[1].directory.toStdString(), c.nextDirectory);
    EXPECT_EQ(dialogs.dialogs[1].fileName.toStdString(), c.shown);

    ASSERT_TRUE(window.prepareToClose());
    const std::string saved = test::ReadBytes(dir.Path() / "korvane.ini");
    EXPECT_NE(saved.find(std::string("File=") + c.file + "\r\n"), std::string::npos) << saved;
}

const ChosenFile Paths[] = {
    {"in_a_folder", "C:/Users/op/hex/led.hex", R"(C:\Users\op\hex\led.hex)", "led.hex", R"(C:\Users\op\hex)"},
    {"in_a_drive_root", "D:/led.hex", R"(D:\led.hex)", "led.hex", R"(D:\)"},
    {"on_a_network_share", "//server/share/hex/led.hex", R"(\\server\share\hex\led.hex)", "led.hex",
     R"(\\server\share\hex)"},
    // A path that has its backslashes already stays as it is.
    {"with_backslashes", R"(C:\hex\led.hex)", R"(C:\hex\led.hex)", "led.hex", R"(C:\hex)"},
};

INSTANTIATE_TEST_SUITE_P(ChosenFiles, WindowFileChoice, ::testing::ValuesIn(Paths),
                         [](const ::testing::TestParamInfo<ChosenFile>& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
