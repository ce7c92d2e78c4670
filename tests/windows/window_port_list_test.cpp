// The window's port list on Windows: after COM1..COM6 it offers the ports
// the system lists beyond COM6 under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, each
// with its device name as tool tip, and a port beyond COM6 in korvane.ini
// stays the choice and is saved back, also when the system does not list it.
// The test enters a port of its own into the system's list and removes it.
#include <gtest/gtest.h>
#include <windows.h>

#include <QApplication>
#include <QComboBox>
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
#include "tests/windows/listed_port.h"
#include "ui/form_texts.h"
#include "ui/main_window.h"

using namespace korvane;

namespace {

constexpr const char* TestDevice = "\\Device\\KorvaneTestPort";

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

struct RememberedPort {
    const char* name;
    const char* stored;  // Port= in korvane.ini
    const char* listed;  // the port the test enters into the system's list; "" none
    const char* tip;     // the chosen item's tool tip (UTF-8)
    friend std::ostream& operator<<(std::ostream& out, const RememberedPort& c) { return out << c.name; }
};

class WindowPortList : public ::testing::TestWithParam<RememberedPort> {};

TEST_P(WindowPortList, APortBeyondCom6IsChosenAgainAndSaved) {
    const RememberedPort& c = GetParam();
    std::optional<test::ListedPort> listed;
    if (*c.listed) {
        listed.emplace(TestDevice, c.listed);
        ASSERT_TRUE(listed->Ok()) << "could not enter " << c.listed << " into the system's list";
    }
    test::TempDir dir;
    const std::string ini = std::string("[Setup]\r\nFile=a.hex\r\nPort=") + c.stored + "\r\nSpeed=9600\r\nEeprom=0\r\n";
    WriteBytes(dir.Path() / "korvane.ini", ini);
    WindowServices services;
    services.ui = std::make_unique<test::FakeSystemUi>();

    MainWindow window(dir.Path().string(), std::nullopt, std::move(services));
    auto* list = window.findChild<QComboBox*>(QString::fromUtf8(widget_names::PortList));
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(list->itemText(i).toStdString(), "COM" + std::to_string(i + 1));
    const int item = list->findText(QString::fromUtf8(c.stored), Qt::MatchExactly);
    EXPECT_GE(item, 6);
    EXPECT_EQ(list->currentIndex(), item);
    EXPECT_EQ(list->itemData(item, Qt::ToolTipRole).toString().toStdString(), c.tip);
    EXPECT_EQ(window.settings().setup.port, c.stored);

    ASSERT_TRUE(window.prepareToClose());
    EXPECT_EQ(test::ReadBytes(dir.Path() / "korvane.ini"), ini);
}

const RememberedPort Ports[] = {
    {"listed", "COM12", "COM12", TestDevice},
    {"not_listed", "COM13", "", form_texts::NoDevice},
};

INSTANTIATE_TEST_SUITE_P(Ports, WindowPortList, ::testing::ValuesIn(Ports),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
