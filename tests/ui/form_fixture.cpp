#include "tests/ui/form_fixture.h"

#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <span>
#include <string>

#include "tools/intel_hex/intel_hex_writer.h"

namespace korvane::test {

QByteArray HexRecord(int byteAddress, const QByteArray& data, int type) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(data.constData());
    const std::string record = intel_hex::HexRecord(static_cast<std::uint16_t>(byteAddress),
                                                    static_cast<std::uint8_t>(type),
                                                    std::span<const std::uint8_t>(first, static_cast<std::size_t>(data.size())));
    return QByteArray::fromStdString(record);
}

QByteArray HexWithDataRecords(int count) {
    QByteArray file;
    for (int i = 0; i < count; ++i)
        file += HexRecord(4 * i, QByteArray::fromHex(QByteArray::number(0x3F00 + i, 16)));
    return file + HexRecord(0, {}, 1);
}

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

FormFixture::FormFixture() = default;

FormFixture::~FormFixture() = default;

QString FormFixture::Dir() const { return dir_.path(); }

QString FormFixture::Write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("can't write %s", qPrintable(path));
    return path;
}

QByteArray FormFixture::ReadSettings() const {
    QFile file(dir_.filePath(QStringLiteral("korvane.ini")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TMainForm& FormFixture::Open(const std::optional<std::string>& firstParameter,
                             FormServices services) {
    if (!services.Ui) {
        auto ui = std::make_unique<FakeSystemUi>();
        ui_ = ui.get();
        services.Ui = std::move(ui);
    }
    if (!services.MakePort) {
        services.MakePort = [this](const PortLookup&) {
            auto port = std::make_unique<FakeBootloaderPort>();
            port_ = port.get();
            return port;
        };
    }
    form_ = std::make_unique<TMainForm>(Dir().toStdString(), firstParameter, std::move(services));
    QObject::connect(form_->Edit2, &QLineEdit::textChanged,
                     [this](const QString& text) { Statuses << text; });
    QObject::connect(form_->ProgressBar1, &QProgressBar::valueChanged,
                     [this](int position) { Progress << position; });
    watchdog_ = new QTimer(form_.get());
    QObject::connect(watchdog_, &QTimer::timeout, [this] {
        if (!form_->Runner() || !form_->Runner()->IsBusy()) return;
        QTest::qFail("the run did not end", __FILE__, __LINE__);
        form_->Runner()->Cancel();
    });
    watchdog_->start(RunWatchdogMs);
    form_->show();
    if (!QTest::qWaitForWindowExposed(form_.get())) qFatal("the window was not shown");
    return *form_;
}

bool FormFixture::Cancelled() const { return form_->Runner()->Cancelled(); }

bool FormFixture::Busy() const { return form_->Runner()->IsBusy(); }

void FormFixture::Key(int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(form_->windowHandle(), static_cast<Qt::Key>(key), modifiers);
}

void FormFixture::Click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }

void FormFixture::AtNextPump(std::function<void()> action) {
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(action));
}

}  // namespace korvane::test
