// The window against the bootloader firmware in a simulated PIC: the real
// MainWindow, the system's serial port with COM1 mapped to the simulation's
// pty by korvane.ini, its DTR/RTS pulses (through the modem-line shim), every
// frame of a gpasm-built program, the end command and the restart.
#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "loader/run_texts.h"
#include "serial/serial_backend.h"
#include "tests/firmware/chips.h"
#include "tests/firmware/programmed_image.h"
#include "tests/firmware/serial_line.h"
#include "tests/firmware/simulated_pic.h"
#include "tests/ui/window_fixture.h"

using namespace korvane;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

constexpr unsigned Baud = 19200;
// Set while this process runs again with the shim preloaded; holds the
// LD_PRELOAD it had before.
constexpr const char* PreloadBefore = "KORVANE_PRELOAD_BEFORE";

bool ShimLoaded() {
    void* shim = dlopen(KORVANE_MODEM_SHIM, RTLD_NOW | RTLD_NOLOAD);
    if (shim) dlclose(shim);
    return shim != nullptr;
}

// The window's DTR/RTS become reset commands for the simulation only if the
// modem-line shim sits in this process ahead of libc, which only a preload
// does: start again with it. The sanitizer's runtime then comes after the
// shim, which it must be told to accept.
void RunWithModemShim(char** argv) {
    if (ShimLoaded()) {
        // The simulation this process starts must not carry the shim.
        if (const char* before = std::getenv(PreloadBefore)) {
            if (*before)
                setenv("LD_PRELOAD", before, 1);
            else
                unsetenv("LD_PRELOAD");
            unsetenv(PreloadBefore);
        }
        return;
    }
    if (std::getenv(PreloadBefore)) {
        std::fprintf(stderr, "%s could not be preloaded\n", KORVANE_MODEM_SHIM);
        std::exit(1);
    }
    const char* before = std::getenv("LD_PRELOAD");
    const std::string preload = before && *before ? std::string(KORVANE_MODEM_SHIM) + ":" + before : KORVANE_MODEM_SHIM;
    setenv(PreloadBefore, before ? before : "", 1);
    setenv("LD_PRELOAD", preload.c_str(), 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = (asan && *asan ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::perror("re-running with the modem-line shim");
    std::exit(1);
}

WindowServices SystemPort() {
    WindowServices services;
    services.makePort = [](const PortLookup& ports) { return CreateSystemSerialPort(ports); };
    return services;
}

QByteArray Settings(const std::string& hex, bool eeprom, const std::string& pty) {
    return QByteArray("[Setup]\r\nFile=") + hex.c_str() + "\r\nPort=COM1\r\nSpeed=" + QByteArray::number(Baud) +
           "\r\nEeprom=" + (eeprom ? "1" : "0") + "\r\n[Ports]\r\nCOM1=" + pty.c_str() + "\r\n";
}

}  // namespace

class WindowWithFirmware : public QObject {
    Q_OBJECT

private slots:
    void programsTheGreeter_data() {
        QTest::addColumn<bool>("eeprom");
        QTest::addColumn<QByteArray>("greeting");  // greeting, EEPROM bytes 0 and 1
        QTest::newRow("EEPROM ticked") << true << QByteArray("K\x5AK");
        QTest::newRow("EEPROM not ticked") << false << QByteArray("K\xFF\xFF");
    }

    void programsTheGreeter() {
        QFETCH(bool, eeprom);
        QFETCH(QByteArray, greeting);
        // Another chip than the other firmware tests mostly use: the 16F876,
        // which writes one word at a time.
        const Chip& chip = ChipNamed("16F876");
        const std::string bootloaderHex = chip.BootloaderHex(20000000, Baud);
        const std::string greeterHex = chip.GreeterHex(20000000, Baud);
        SimulatedPic pic({bootloaderHex, false, chip.Processor()});
        // The shim reads this at every ioctl: it picks this test's simulation.
        qputenv("KORVANE_SIM_DIR", QByteArray::fromStdString(pic.Dir()));
        WindowFixture fixture;
        // The reset the simulated chip sees lasts as long as a real one.
        fixture.shortPulses = false;
        fixture.Write("korvane.ini", Settings(greeterHex, eeprom, pic.Port()));
        fixture.Open(std::nullopt, SystemPort());
        QCOMPARE(fixture.EepromBox()->isChecked(), eeprom);

        fixture.Click(fixture.ProgramButton());

        QCOMPARE(fixture.statuses,
                 QStringList({Text(texts::Reset), Text(texts::Searching), Text(texts::Writing), Text(texts::Done)}));
        QVERIFY(fixture.Ui().messages.empty());

        // The simulation takes its commands in order: once the dump is there,
        // the window's line changes are all in its log.
        const WordImage dump = pic.Dump();
        const auto program = HoldsProgram(dump, ReadWordImage(greeterHex), eeprom, chip);
        QVERIFY2(program, program.message());
        const auto bootloader = BootloaderIntact(dump, ReadWordImage(bootloaderHex), chip);
        QVERIFY2(bootloader, bootloader.message());
        // Reset pulse with DTR on, then DTR off and the restart pulse; what
        // the line carries from now on comes after the restart.
        QVERIFY(LineCommands(pic.Events()) ==
                std::vector<std::string>({"dtr 1", "rts 1", "rts 0", "dtr 0", "rts 1", "rts 0"}));
        QVERIFY(Greets(pic, Baud, Bytes(greeting.begin(), greeting.end())));
    }
};

int main(int argc, char** argv) {
    RunWithModemShim(argv);
    QApplication app(argc, argv);
    WindowWithFirmware test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_with_firmware.moc"
