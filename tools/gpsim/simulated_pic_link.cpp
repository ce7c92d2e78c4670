// gpsim module "korvane_link": connects a simulated PIC's USART pins to a
// pseudo-terminal at bit level, paces the simulation to real time, and takes
// commands (reset line, memory dump, stop) from a control pipe.
//
// Everything lives in the directory named by KORVANE_SIM_DIR:
//   pty      symlink to the pty slave, the "serial port" for the host
//   control  named pipe: "rts 0|1", "dtr 0|1", "reset", "dump PATH", "stop"
//   events   log of line changes, resets (with the simulation's cycle) and
//            bytes, with milliseconds
//
// RTS asserted holds the PIC in reset (MCLR low through the adapter); DTR is
// only logged, the bootloader does not use it. Data EEPROM starts erased.
// The host's receive input is pulled up, as on a real adapter: while the PIC
// does not drive its TX pin the line idles high.
//
// KORVANE_SIM_XTAL, when set, is the clock (Hz) the script asked gpsim for;
// a simulation that runs at another clock ends at once with status 3.
//
// Script use:   module library libkorvane_gpsim_link.so
//               module load korvane_link link
//               node host_tx ; attach host_tx link.txd portc7
//               node pic_tx  ; attach pic_tx  link.rxd portc6

#include <breakpoints.h>
#include <eeprom.h>
#include <gpsim_time.h>
#include <modules.h>
#include <pic-processor.h>
#include <processor.h>
#include <stimuli.h>
#include <trigger.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tools/gpsim/control_pipe.h"
#include "tools/gpsim/memory_dump.h"
#include "tools/gpsim/pty_port.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double PollSeconds = 250e-6;

guint64 NowCycle() { return get_cycles().get(); }

// Calls a function when the simulation reaches a given cycle.
class CycleAlarm : public TriggerObject {
public:
    explicit CycleAlarm(std::function<void()> action) : action_(std::move(action)) {}
    void At(guint64 cycle) {
        if (armed_) get_cycles().clear_break(this);
        armed_ = get_cycles().set_break(std::max(cycle, NowCycle() + 1), this);
    }
    void callback() override {
        armed_ = false;
        action_();
    }
    void callback_print() override {}

private:
    std::function<void()> action_;
    bool armed_ = false;
};

// An input pin with a pull-up resistor that reports every change of the
// level on it.
class WatchedPin : public IO_bi_directional_pu {
public:
    static constexpr double PullUpOhms = 10e3;

    WatchedPin(const std::string& name, std::function<void(bool)> onChange)
        : IO_bi_directional_pu(name.c_str()), onChange_(std::move(onChange)) {
        set_Zpullup(PullUpOhms);
        update_direction(0, true);  // an input
        update_pullup('1', true);
    }
    void setDrivenState(bool state) override {
        const bool changed = state != getDrivenState();
        IO_bi_directional_pu::setDrivenState(state);
        if (changed) onChange_(state);
    }

private:
    std::function<void(bool)> onChange_;
};

class SimulatedPicLink : public Module {
public:
    static Module* Construct(const char* name) { return new SimulatedPicLink(name); }

    explicit SimulatedPicLink(const char* name)
        : Module(name, "Korvane pty link for the USART"),
          poll_([this] { Poll(); }),
          txEdge_([this] { NextTxBit(); }),
          rxSample_([this] { SampleRxBit(); }) {
        const char* dir = std::getenv("KORVANE_SIM_DIR");
        if (!dir) {
            std::fprintf(stderr, "korvane_link: KORVANE_SIM_DIR is not set\n");
            return;
        }
        const std::string base = dir;
        events_.open(base + "/events", std::ios::app);
        ConfirmClock();
        control_ = std::make_unique<ControlPipe>(base + "/control");
        pty_ = std::make_unique<PtyPort>(base + "/pty");

        create_pkg(2);
        txd_ = new IO_bi_directional("txd");
        txd_->update_direction(1, true);
        txd_->putState(true);
        rxd_ = new WatchedPin("rxd", [this](bool level) { RxLevelChanged(level); });
        assign_pin(1, txd_);
        assign_pin(2, rxd_);
        addSymbol(txd_);
        addSymbol(rxd_);

        EraseDataEeprom();

        wallBase_ = Clock::now();
        cycleBase_ = NowCycle();
        Log("link " + pty_->SlavePath());
        poll_.At(NowCycle() + CyclesFor(PollSeconds));
    }

private:
    // A simulation at another clock than asked for would time every byte and
    // every delay of the firmware wrongly, and still look alive.
    void ConfirmClock() {
        const char* asked = std::getenv("KORVANE_SIM_XTAL");
        if (!asked) return;
        auto* cpu = dynamic_cast<pic_processor*>(get_active_cpu());
        const double wanted = std::strtod(asked, nullptr);
        const double running = cpu ? cpu->get_frequency() : 0.0;
        if (wanted > 0 && std::fabs(running - wanted) <= wanted * 1e-6) {
            Log("clock " + std::to_string(std::llround(running)));
            return;
        }
        const std::string message = "korvane_link: the simulation runs at " + std::to_string(std::llround(running)) +
                                    " Hz, not at the " + asked + " Hz asked for";
        Log(message);
        std::fprintf(stderr, "%s\n", message.c_str());
        std::fflush(nullptr);
        std::_Exit(3);
    }

    // gpsim starts data EEPROM at 0x00; a new chip reads 0xFF.
    static void EraseDataEeprom() {
        auto* cpu = dynamic_cast<pic_processor*>(get_active_cpu());
        EEPROM* eeprom = cpu ? cpu->get_eeprom() : nullptr;
        if (!eeprom) return;
        for (unsigned i = 0; i < eeprom->get_rom_size(); ++i) eeprom->change_rom(i, 0xFF);
    }

    double CyclesPerSecond() { return get_cycles().instruction_cps(); }
    guint64 CyclesFor(double seconds) { return static_cast<guint64>(std::llround(seconds * CyclesPerSecond())); }
    double BitCycles() {
        const unsigned baud = pty_->Baud();
        return CyclesPerSecond() / (baud ? baud : 9600);
    }

    void Log(const std::string& what) {
        if (!events_) return;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count();
        events_ << ms << ' ' << what << '\n';
        events_.flush();
    }

    // --- real time and the two pipes -------------------------------------
    void Poll() {
        KeepRealTime();
        for (const auto& line : control_->TakeLines()) Obey(line);
        for (const auto byte : pty_->TakeWritten()) txQueue_.push_back(byte);
        if (txBit_ < 0 && !txQueue_.empty()) StartTxFrame();
        if (!stopping_) poll_.At(NowCycle() + CyclesFor(PollSeconds));
    }

    void KeepRealTime() {
        const double sim = static_cast<double>(NowCycle() - cycleBase_) / CyclesPerSecond();
        const double wall = std::chrono::duration<double>(Clock::now() - wallBase_).count();
        if (sim > wall) {
            std::this_thread::sleep_for(std::chrono::duration<double>(sim - wall));
        } else if (wall - sim > 0.2) {
            // The host stalled us; go on from here instead of racing to catch up.
            wallBase_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wall - sim));
        }
    }

    void Obey(const std::string& line) {
        Log("control " + line);
        auto* cpu = dynamic_cast<pic_processor*>(get_active_cpu());
        if (line == "rts 1") {
            HoldReset(cpu, true);
        } else if (line == "rts 0") {
            HoldReset(cpu, false);
        } else if (line == "reset") {
            HoldReset(cpu, true);
            HoldReset(cpu, false);
        } else if (line.rfind("dump ", 0) == 0) {
            const bool ok = cpu && DumpMemoryAsHex(*cpu, line.substr(5));
            Log(ok ? "dumped" : "dump failed");
        } else if (line == "stop") {
            stopping_ = true;
            get_bp().halt();
        }
        // dtr changes are only logged: the firmware does not look at DTR.
    }

    // RTS asserted pulls MCLR low through the adapter's transistor.
    void HoldReset(pic_processor* cpu, bool hold) {
        if (!cpu || hold == inReset_) return;
        inReset_ = hold;
        cpu->reset(hold ? MCLR_RESET : EXIT_RESET);
        // The cycle tells gpsim's register write log apart by run.
        Log(std::string(hold ? "mclr low" : "mclr high") + " at cycle " + std::to_string(NowCycle()));
    }

    // --- host to PIC: bits on RX ------------------------------------------
    void StartTxFrame() {
        txByte_ = txQueue_.front();
        txQueue_.pop_front();
        txStart_ = NowCycle();
        txBitCycles_ = BitCycles();
        txBit_ = 0;
        char text[16];
        std::snprintf(text, sizeof text, "host %02X", txByte_);
        Log(text);
        txd_->putState(false);  // start bit
        txEdge_.At(txStart_ + static_cast<guint64>(std::llround(txBitCycles_)));
    }

    void NextTxBit() {
        ++txBit_;
        if (txBit_ <= 8) {
            txd_->putState(((txByte_ >> (txBit_ - 1)) & 1) != 0);
        } else if (txBit_ == 9) {
            txd_->putState(true);  // stop bit
        } else {
            txBit_ = -1;
            if (!txQueue_.empty()) StartTxFrame();
            return;
        }
        txEdge_.At(txStart_ + static_cast<guint64>(std::llround((txBit_ + 1) * txBitCycles_)));
    }

    // --- PIC to host: sample TX in the middle of each bit -----------------
    void RxLevelChanged(bool level) {
        if (level || rxBit_ >= 0) return;
        rxStart_ = NowCycle();
        rxBitCycles_ = BitCycles();
        rxBit_ = 0;
        rxByte_ = 0;
        ScheduleRxSample();
    }

    void ScheduleRxSample() {
        rxSample_.At(rxStart_ + static_cast<guint64>(std::llround((rxBit_ + 0.5) * rxBitCycles_)));
    }

    void SampleRxBit() {
        const bool level = rxd_->getDrivenState();
        if (rxBit_ == 0 && level) {  // a glitch, not a start bit
            rxBit_ = -1;
            return;
        }
        if (rxBit_ >= 1 && rxBit_ <= 8 && level) rxByte_ |= static_cast<std::uint8_t>(1u << (rxBit_ - 1));
        if (rxBit_ == 9) {
            rxBit_ = -1;
            char text[32];
            std::snprintf(text, sizeof text, level ? "pic %02X" : "pic %02X framing error", rxByte_);
            Log(text);
            if (level && !inReset_) pty_->Deliver(rxByte_);
            return;
        }
        ++rxBit_;
        ScheduleRxSample();
    }

    std::unique_ptr<ControlPipe> control_;
    std::unique_ptr<PtyPort> pty_;
    std::ofstream events_;
    IO_bi_directional* txd_ = nullptr;
    WatchedPin* rxd_ = nullptr;

    CycleAlarm poll_;
    CycleAlarm txEdge_;
    CycleAlarm rxSample_;

    const Clock::time_point started_ = Clock::now();
    Clock::time_point wallBase_;
    guint64 cycleBase_ = 0;
    bool inReset_ = false;
    bool stopping_ = false;

    std::deque<std::uint8_t> txQueue_;
    std::uint8_t txByte_ = 0;
    int txBit_ = -1;
    guint64 txStart_ = 0;
    double txBitCycles_ = 0;

    int rxBit_ = -1;
    std::uint8_t rxByte_ = 0;
    guint64 rxStart_ = 0;
    double rxBitCycles_ = 0;
};

Module_Types available_modules[] = {
    {{"korvane_link", "korvane_link"}, SimulatedPicLink::Construct},
    {{nullptr, nullptr}, nullptr},
};

}  // namespace

// gpsim finds a module library's modules by this name.
extern "C" Module_Types* get_mod_list() { return available_modules; }  // NOLINT(readability-identifier-naming)
