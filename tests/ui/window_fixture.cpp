#include "tests/ui/window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <span>
#include <string>

#include "tools/intel_hex/intel_hex_writer.h"

namespace korvane::test {

QByteArray HexRecord(int byteAddress, const QByteArray& data, int type) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(data.constData());
    const std::string record =
        intel_hex::HexRecord(static_cast<std::uint16_t>(byteAddress), static_cast<std::uint8_t>(type),
                             std::span<const std::uint8_t>(first, static_cast<std::size_t>(data.size())));
    return QByteArray::fromStdString(record);
}

QByteArray HexWithDataRecords(int count) {
    QByteArray file;
    for (int i = 0; i < count; ++i) file += HexRecord(4 * i, QByteArray::fromHex(QByteArray::number(0x3F00 + i, 16)));
    return file + HexRecord(0, {}, 1);
}

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

WindowFixture::WindowFixture() = default;

WindowFixture::~WindowFixture() = default;

QString WindowFixture::Dir() const { return dir_.path(); }

QString WindowFixture::Write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("can't write %s", qPrintable(path));
    return path;
}

QByteArray WindowFixture::ReadSettings() const {
    QFile file(dir_.filePath(QStringLiteral("korvane.ini")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

MainWindow& WindowFixture::Open(const std::optional<std::string>& firstParameter, WindowServices services) {
    if (!services.ui) {
        auto ui = std::make_unique<FakeSystemUi>();
        ui_ = ui.get();
        services.ui = std::move(ui);
    }
    if (!services.makePort) {
        services.makePort = [this](const PortLookup&) {
            auto port = std::make_unique<FakeBootloaderPort>();
            port_ = port.get();
            return port;
        };
    }
    if (!services.pulse && shortPulses) services.pulse = ShortPulse;
    window_ = std::make_unique<MainWindow>(Dir().toStdString(), firstParameter, std::move(services));
    QObject::connect(StatusLine(), &QLineEdit::textChanged, [this](const QString& text) { statuses << text; });
    QObject::connect(ProgressBar(), &QProgressBar::valueChanged, [this](int position) { progress << position; });
    watchdog_ = new QTimer(window_.get());
    QObject::connect(watchdog_, &QTimer::timeout, [this] {
        if (!window_->runner() || !window_->runner()->IsBusy()) return;
        QTest::qFail("the run did not end", __FILE__, __LINE__);
        window_->runner()->Cancel();
    });
    watchdog_->start(RunWatchdogMs);
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) qFatal("the window was not shown");
    return *window_;
}

bool WindowFixture::Cancelled() const { return window_->runner()->Cancelled(); }

bool WindowFixture::Busy() const { return window_->runner()->IsBusy(); }

QLineEdit* WindowFixture::FileNameEdit() const { return Find<QLineEdit>(widget_names::FileNameEdit); }
QPushButton* WindowFixture::ChooseFileButton() const { return Find<QPushButton>(widget_names::ChooseFileButton); }
QComboBox* WindowFixture::PortList() const { return Find<QComboBox>(widget_names::PortList); }
QComboBox* WindowFixture::RateList() const { return Find<QComboBox>(widget_names::RateList); }
QCheckBox* WindowFixture::EepromBox() const { return Find<QCheckBox>(widget_names::EepromBox); }
QLineEdit* WindowFixture::StatusLine() const { return Find<QLineEdit>(widget_names::StatusLine); }
QProgressBar* WindowFixture::ProgressBar() const { return Find<QProgressBar>(widget_names::ProgressBar); }
QPushButton* WindowFixture::ProgramButton() const { return Find<QPushButton>(widget_names::ProgramButton); }
QPushButton* WindowFixture::CancelButton() const { return Find<QPushButton>(widget_names::CancelButton); }
QPushButton* WindowFixture::HelpButton() const { return Find<QPushButton>(widget_names::HelpButton); }
QTimer* WindowFixture::PulseTimer() const { return Find<QTimer>(widget_names::PulseTimer); }

void WindowFixture::Key(int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(window_->windowHandle(), static_cast<Qt::Key>(key), modifiers);
}

void WindowFixture::Click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }

void WindowFixture::AtNextPump(std::function<void()> action) {
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(action));
}

}  // namespace korvane::test
