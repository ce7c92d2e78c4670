// Renders the window offscreen and writes PNG screenshots: at start, while a
// run searches, while it writes, after it, after a cancelled search, its
// message box, its error report and the help window.
//
//   window_screenshots OUTPUT_DIR [README_PICTURE]
//
// With README_PICTURE (docs/korvane-window.png), the screenshot of a run
// writing is compared with it afterwards, and the program exits with 3 when
// they differ: in size, or in any pixel by more than a trace of rounding.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QRect>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "loader/run_texts.h"
#include "tests/ui/window_fixture.h"
#include "ui/desktop_ui.h"
#include "ui/form_texts.h"
#include "ui/help_window.h"

using namespace korvane;
using namespace korvane::test;

namespace {

bool Save(QWidget& widget, const QDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromUtf8(name));
    const bool saved = widget.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    return saved;
}

// A channel may differ by this much without the pictures differing: enough
// for a rounding step in blending, far below any change of colour or text.
constexpr int ChannelTolerance = 8;

// Says whether the picture at renderedPath looks as the one at picturePath.
bool SameAsPicture(const QString& renderedPath, const QString& picturePath) {
    const QImage rendered = QImage(renderedPath).convertToFormat(QImage::Format_ARGB32);
    const QImage picture = QImage(picturePath).convertToFormat(QImage::Format_ARGB32);
    if (rendered.isNull() || picture.isNull()) {
        std::printf("FAILED can't read %s\n", qPrintable(rendered.isNull() ? renderedPath : picturePath));
        return false;
    }
    if (rendered.size() != picture.size()) {
        std::printf("%s differs from the rendered window: %dx%d, rendered %dx%d\n", qPrintable(picturePath),
                    picture.width(), picture.height(), rendered.width(), rendered.height());
        return false;
    }
    long differing = 0;
    int largest = 0;
    QRect area;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb a = picture.pixel(x, y);
            const QRgb b = rendered.pixel(x, y);
            const int difference = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                             std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            largest = std::max(largest, difference);
            if (difference > ChannelTolerance) {
                ++differing;
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    if (differing == 0) {
        std::printf("%s is the rendered window (largest channel difference %d)\n", qPrintable(picturePath), largest);
        return true;
    }
    std::printf("%s differs from the rendered window: %ld pixels, within x %d-%d, y %d-%d, by up to %d\n",
                qPrintable(picturePath), differing, area.left(), area.right(), area.top(), area.bottom(), largest);
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: window_screenshots OUTPUT_DIR [README_PICTURE]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) return 1;
    bool ok = true;

    WindowFixture fixture;
    const QString hex = fixture.Write("yükleme.hex", HexWithDataRecords(10));
    fixture.Write("korvane.ini", "[Setup]\r\nPort=COM2\r\nSpeed=38400\r\nEeprom=1\r\n");
    MainWindow& window = fixture.Open(hex.toStdString());
    window.setHelpDirectories({QStringLiteral(KORVANE_DOCS_DIR)});
    ok &= Save(window, out, "korvane-start.png");

    FakeBootloaderPort& port = fixture.Port();
    port.answerSearchAfter = 3;
    port.onSearch = [&](int attempt) {
        if (attempt == 2) WindowFixture::AtNextPump([&] { ok &= Save(window, out, "korvane-search.png"); });
    };
    port.onFrame = [&](int frame) {
        if (frame == 5) WindowFixture::AtNextPump([&] { ok &= Save(window, out, "korvane-writing.png"); });
    };
    fixture.Click(fixture.ProgramButton());
    ok &= Save(window, out, "korvane-done.png");

    // The longest status text: a search given up by the operator.
    port.answerSearchAfter = FakeBootloaderPort::NeverAnswer;
    port.onSearch = [&, before = port.searches](int attempt) {
        if (attempt == before + 2) WindowFixture::AtNextPump([&] { fixture.Key(Qt::Key_Escape); });
    };
    fixture.Click(fixture.ProgramButton());
    ok &= Save(window, out, "korvane-search-cancelled.png");

    const auto message =
        MakeMessageBox(&window, QString::fromUtf8(form_texts::NoHexFile), QString::fromUtf8(form_texts::Caption));
    message->show();
    ok &= Save(*message, out, "korvane-message.png");
    const auto portMessage =
        MakeMessageBox(&window, QString::fromUtf8(texts::PortOpenFailed), QString::fromUtf8(form_texts::Caption),
                       QStringLiteral("/dev/ttyUSB0: permission denied; join the group dialout: "
                                      "sudo usermod -aG dialout $USER, then log in again"));
    portMessage->show();
    ok &= Save(*portMessage, out, "korvane-port-message.png");
    portMessage->hide();
    const auto error = MakeErrorReport(&window, QStringLiteral("Unable to write to /salt/okunur/korvane.ini."));
    error->show();
    ok &= Save(*error, out, "korvane-error.png");
    // Both boxes are modal: the window takes no key while they are open.
    message->hide();
    error->hide();

    fixture.Key(Qt::Key_F1);
    if (window.helpWindow() != nullptr) {
        ok &= Save(*window.helpWindow(), out, "korvane-help.png");
    } else {
        std::printf("FAILED no help window\n");
        ok = false;
    }
    if (!ok) return 1;
    const bool compare = argc == 3;
    if (compare &&
        !SameAsPicture(out.filePath(QStringLiteral("korvane-writing.png")), QString::fromLocal8Bit(argv[2]))) {
        return 3;
    }
    return 0;
}
