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
// KORVANE_SIM_MAP=enhanced: memory dumps in the enhanced mid-range map.
// A chip on its internal oscillator changes its clock through OSCCON: the
// pacing to real time and the bit times follow it.
//
// KORVANE_SIM_ROW_ERASE (16F88x), "first" or "every": program memory is
// written as silicon with write latches and 16-word erase rows would write
// it, not word at once as gpsim does: a block is stored when the write of
// its last word commits it, and the row is erased by the commit of its
// first block ("first") or by every block's commit ("every"), the two
// readings of the datasheet's "16-word erase by 8-word write". The
// firmware's reads then meet what such a chip would hold.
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

#include <algorithm>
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
#include <vector>

#include "chips/chips.h"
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

// Program memory as silicon with write latches and 16-word erase rows holds
// it. Sits in place of EECON1 in the register file: each program-memory
// write started there goes to the latches, and before every access to
// EECON1 (so before every read) gpsim's memory is set to what the chip
// would hold.
class SiliconFlash : public BreakpointRegister {
public:
    static constexpr unsigned Erased = korvane::chips::ErasedWord;

    SiliconFlash(pic_processor& cpu, EEPROM_WIDE& eeprom, bool eraseAtEveryBlock, unsigned latchWords)
        : BreakpointRegister(&cpu, nullptr, static_cast<int>(eeprom.get_reg_eecon1()->address), 0),
          cpu_(cpu),
          eeprom_(eeprom),
          eraseAtEveryBlock_(eraseAtEveryBlock),
          latches_(latchWords, Erased),
          flash_(cpu.program_memory_size()) {
        for (unsigned a = 0; a < flash_.size(); ++a) flash_[a] = cpu.get_program_memory_at_address(a);
        if (cpu.registers[address] != this) replace(&cpu, address);
    }

    void put(unsigned int value) override {
        Settle();
        const unsigned before = getReg()->get_value();
        getReg()->put(value);
        Started(before);
    }
    void put_value(unsigned int value) override {
        Settle();
        const unsigned before = getReg()->get_value();
        getReg()->put_value(value);
        Started(before);
    }
    void setbit(unsigned int bit, bool value) override {
        Settle();
        const unsigned before = getReg()->get_value();
        getReg()->setbit(bit, value);
        Started(before);
    }

    // Sets gpsim's memory to what the chip holds where either was written.
    void Settle() {
        for (const unsigned a : touched_)
            if (a < flash_.size() && cpu_.get_program_memory_at_address(a) != flash_[a])
                cpu_.init_program_memory_at_index(a, flash_[a]);
        touched_.clear();
    }

private:
    // A program-memory write just started: its word goes to the latches,
    // and the write of a block's last word commits the block.
    void Started(unsigned before) {
        const unsigned now = getReg()->get_value();
        if (!(now & EECON1::WR) || (before & EECON1::WR) || !(now & EECON1::EEPGD)) return;
        const unsigned address =
            (eeprom_.get_reg_eeadrh()->get_value() & 0x1F) << 8 | eeprom_.get_reg_eeadr()->get_value();
        const unsigned word =
            (eeprom_.get_reg_eedatah()->get_value() & 0x3F) << 8 | (eeprom_.get_reg_eedata()->get_value() & 0xFF);
        const unsigned latchWords = static_cast<unsigned>(latches_.size());
        touched_.push_back(address);  // gpsim writes it at once
        latches_[address % latchWords] = word;
        if (address % latchWords != latchWords - 1) return;
        const unsigned block = address - (latchWords - 1);
        const unsigned row = block - block % rowWords_;
        if (eraseAtEveryBlock_ || block == row)
            for (unsigned i = 0; i < rowWords_; ++i) {
                flash_[row + i] = Erased;
                touched_.push_back(row + i);
            }
        for (unsigned i = 0; i < latchWords; ++i) {
            flash_[block + i] &= latches_[i];  // programming only clears bits
            touched_.push_back(block + i);
        }
        std::fill(latches_.begin(), latches_.end(), Erased);
    }

    pic_processor& cpu_;
    EEPROM_WIDE& eeprom_;
    const bool eraseAtEveryBlock_;
    // The 16F88x's erase row, from the chip table.
    const unsigned rowWords_ = korvane::chips::FamilyFacts(korvane::chips::ChipFamily::F88x).eraseRowWords;
    std::vector<unsigned> latches_;
    std::vector<unsigned> flash_;
    std::vector<unsigned> touched_;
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
        FollowSiliconFlash();
        const char* map = std::getenv("KORVANE_SIM_MAP");
        enhancedMap_ = map && std::string(map) == "enhanced";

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

    void FollowSiliconFlash() {
        const char* reading = std::getenv("KORVANE_SIM_ROW_ERASE");
        if (!reading) return;
        auto* cpu = dynamic_cast<pic_processor*>(get_active_cpu());
        auto* eeprom = cpu ? dynamic_cast<EEPROM_WIDE*>(cpu->get_eeprom()) : nullptr;
        if (!eeprom) return;
        // 8-word latches; 4-word ones on the 4K-word parts (16F883/884).
        const unsigned latchWords = cpu->program_memory_size() == 0x1000 ? 4 : 8;
        silicon_ = new SiliconFlash(*cpu, *eeprom, std::string(reading) == "every", latchWords);
        Log(std::string("flash rows erased at ") + (std::string(reading) == "every" ? "every" : "the first") +
            " block's commit, " + std::to_string(latchWords) + "-word latches");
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
        // A new clock (OSCCON): real time is kept from here at its rate.
        const double cps = CyclesPerSecond();
        if (cps != pacedCps_) {
            if (pacedCps_ != 0) Log("clock " + std::to_string(std::llround(cps * 4)));
            pacedCps_ = cps;
            wallBase_ = Clock::now();
            cycleBase_ = NowCycle();
        }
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
            if (silicon_) silicon_->Settle();
            const bool ok = cpu && DumpMemoryAsHex(*cpu, line.substr(5), enhancedMap_);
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

    SiliconFlash* silicon_ = nullptr;  // gpsim's register file owns it
    bool enhancedMap_ = false;
    double pacedCps_ = 0;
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
