// gpsim module "korvane_link": connects a simulated PIC's USART pins to a
// pseudo-terminal at bit level, paces the simulation to real time, and takes
// commands (reset line, memory dump, stop) from a control pipe.
//
// Everything lives in the directory named by KORVANE_SIM_DIR:
//   pty      symlink to the pty slave, the "serial port" for the host
//   control  named pipe: "rts 0|1", "dtr 0|1", "reset", "dump PATH", "stop"
//   events   log of line changes, resets and bytes, with milliseconds
//
// RTS asserted holds the PIC in reset (MCLR low through the adapter); DTR is
// only logged, the bootloader does not use it. Data EEPROM starts erased.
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

guint64 now_cycle() { return get_cycles().get(); }

// Calls a function when the simulation reaches a given cycle.
class CycleAlarm : public TriggerObject {
public:
    explicit CycleAlarm(std::function<void()> action) : action_(std::move(action)) {}
    void at(guint64 cycle) {
        if (armed_) get_cycles().clear_break(this);
        armed_ = get_cycles().set_break(std::max(cycle, now_cycle() + 1), this);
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

// An input pin that reports every change of the level driven onto it.
class WatchedPin : public IOPIN {
public:
    WatchedPin(const std::string& name, std::function<void(bool)> on_change)
        : IOPIN(name.c_str()), on_change_(std::move(on_change)) {}
    void setDrivenState(bool state) override {
        const bool changed = state != getDrivenState();
        IOPIN::setDrivenState(state);
        if (changed) on_change_(state);
    }

private:
    std::function<void(bool)> on_change_;
};

class SimulatedPicLink : public Module {
public:
    static Module* construct(const char* name) { return new SimulatedPicLink(name); }

    explicit SimulatedPicLink(const char* name)
        : Module(name, "Korvane pty link for the USART"),
          poll_([this] { poll(); }),
          tx_edge_([this] { next_tx_bit(); }),
          rx_sample_([this] { sample_rx_bit(); }) {
        const char* dir = std::getenv("KORVANE_SIM_DIR");
        if (!dir) {
            std::fprintf(stderr, "korvane_link: KORVANE_SIM_DIR is not set\n");
            return;
        }
        const std::string base = dir;
        events_.open(base + "/events", std::ios::app);
        control_ = std::make_unique<ControlPipe>(base + "/control");
        pty_ = std::make_unique<PtyPort>(base + "/pty");

        create_pkg(2);
        txd_ = new IO_bi_directional("txd");
        txd_->update_direction(1, true);
        txd_->putState(true);
        rxd_ = new WatchedPin("rxd", [this](bool level) { rx_level_changed(level); });
        assign_pin(1, txd_);
        assign_pin(2, rxd_);
        addSymbol(txd_);
        addSymbol(rxd_);

        erase_data_eeprom();

        wall_base_ = Clock::now();
        cycle_base_ = now_cycle();
        log("link " + pty_->slave_path());
        poll_.at(now_cycle() + cycles_for(PollSeconds));
    }

private:
    // gpsim starts data EEPROM at 0x00; a new chip reads 0xFF.
    static void erase_data_eeprom() {
        auto* cpu = dynamic_cast<pic_processor*>(get_active_cpu());
        EEPROM* eeprom = cpu ? cpu->get_eeprom() : nullptr;
        if (!eeprom) return;
        for (unsigned i = 0; i < eeprom->get_rom_size(); ++i) eeprom->change_rom(i, 0xFF);
    }

    double cycles_per_second() { return get_cycles().instruction_cps(); }
    guint64 cycles_for(double seconds) { return static_cast<guint64>(std::llround(seconds * cycles_per_second())); }
    double bit_cycles() {
        const unsigned baud = pty_->baud();
        return cycles_per_second() / (baud ? baud : 9600);
    }

    void log(const std::string& what) {
        if (!events_) return;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count();
        events_ << ms << ' ' << what << '\n';
        events_.flush();
    }

    // --- real time and the two pipes -------------------------------------
    void poll() {
        keep_real_time();
        for (const auto& line : control_->take_lines()) obey(line);
        for (const auto byte : pty_->take_written()) tx_queue_.push_back(byte);
        if (tx_bit_ < 0 && !tx_queue_.empty()) start_tx_frame();
        if (!stopping_) poll_.at(now_cycle() + cycles_for(PollSeconds));
    }

    void keep_real_time() {
        const double sim = static_cast<double>(now_cycle() - cycle_base_) / cycles_per_second();
        const double wall = std::chrono::duration<double>(Clock::now() - wall_base_).count();
        if (sim > wall) {
            std::this_thread::sleep_for(std::chrono::duration<double>(sim - wall));
        } else if (wall - sim > 0.2) {
            // The host stalled us; go on from here instead of racing to catch up.
            wall_base_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wall - sim));
        }
    }

    void obey(const std::string& line) {
        log("control " + line);
        auto* cpu = dynamic_cast<pic_processor*>(get_active_cpu());
        if (line == "rts 1") {
            hold_reset(cpu, true);
        } else if (line == "rts 0") {
            hold_reset(cpu, false);
        } else if (line == "reset") {
            hold_reset(cpu, true);
            hold_reset(cpu, false);
        } else if (line.rfind("dump ", 0) == 0) {
            const bool ok = cpu && dump_memory_as_hex(*cpu, line.substr(5));
            log(ok ? "dumped" : "dump failed");
        } else if (line == "stop") {
            stopping_ = true;
            get_bp().halt();
        }
        // dtr changes are only logged: the firmware does not look at DTR.
    }

    // RTS asserted pulls MCLR low through the adapter's transistor.
    void hold_reset(pic_processor* cpu, bool hold) {
        if (!cpu || hold == in_reset_) return;
        in_reset_ = hold;
        cpu->reset(hold ? MCLR_RESET : EXIT_RESET);
        log(hold ? "mclr low" : "mclr high");
    }

    // --- host to PIC: bits on RX ------------------------------------------
    void start_tx_frame() {
        tx_byte_ = tx_queue_.front();
        tx_queue_.pop_front();
        tx_start_ = now_cycle();
        tx_bit_cycles_ = bit_cycles();
        tx_bit_ = 0;
        char text[16];
        std::snprintf(text, sizeof text, "host %02X", tx_byte_);
        log(text);
        txd_->putState(false);  // start bit
        tx_edge_.at(tx_start_ + static_cast<guint64>(std::llround(tx_bit_cycles_)));
    }

    void next_tx_bit() {
        ++tx_bit_;
        if (tx_bit_ <= 8) {
            txd_->putState(((tx_byte_ >> (tx_bit_ - 1)) & 1) != 0);
        } else if (tx_bit_ == 9) {
            txd_->putState(true);  // stop bit
        } else {
            tx_bit_ = -1;
            if (!tx_queue_.empty()) start_tx_frame();
            return;
        }
        tx_edge_.at(tx_start_ + static_cast<guint64>(std::llround((tx_bit_ + 1) * tx_bit_cycles_)));
    }

    // --- PIC to host: sample TX in the middle of each bit -----------------
    void rx_level_changed(bool level) {
        if (level || rx_bit_ >= 0) return;
        rx_start_ = now_cycle();
        rx_bit_cycles_ = bit_cycles();
        rx_bit_ = 0;
        rx_byte_ = 0;
        schedule_rx_sample();
    }

    void schedule_rx_sample() {
        rx_sample_.at(rx_start_ + static_cast<guint64>(std::llround((rx_bit_ + 0.5) * rx_bit_cycles_)));
    }

    void sample_rx_bit() {
        const bool level = rxd_->getDrivenState();
        if (rx_bit_ == 0 && level) {  // a glitch, not a start bit
            rx_bit_ = -1;
            return;
        }
        if (rx_bit_ >= 1 && rx_bit_ <= 8 && level) rx_byte_ |= static_cast<std::uint8_t>(1u << (rx_bit_ - 1));
        if (rx_bit_ == 9) {
            rx_bit_ = -1;
            char text[32];
            std::snprintf(text, sizeof text, level ? "pic %02X" : "pic %02X framing error", rx_byte_);
            log(text);
            if (level && !in_reset_) pty_->deliver(rx_byte_);
            return;
        }
        ++rx_bit_;
        schedule_rx_sample();
    }

    std::unique_ptr<ControlPipe> control_;
    std::unique_ptr<PtyPort> pty_;
    std::ofstream events_;
    IO_bi_directional* txd_ = nullptr;
    WatchedPin* rxd_ = nullptr;

    CycleAlarm poll_;
    CycleAlarm tx_edge_;
    CycleAlarm rx_sample_;

    const Clock::time_point started_ = Clock::now();
    Clock::time_point wall_base_;
    guint64 cycle_base_ = 0;
    bool in_reset_ = false;
    bool stopping_ = false;

    std::deque<std::uint8_t> tx_queue_;
    std::uint8_t tx_byte_ = 0;
    int tx_bit_ = -1;
    guint64 tx_start_ = 0;
    double tx_bit_cycles_ = 0;

    int rx_bit_ = -1;
    std::uint8_t rx_byte_ = 0;
    guint64 rx_start_ = 0;
    double rx_bit_cycles_ = 0;
};

Module_Types available_modules[] = {
    {{"korvane_link", "korvane_link"}, SimulatedPicLink::construct},
    {{nullptr, nullptr}, nullptr},
};

}  // namespace

extern "C" Module_Types* get_mod_list() { return available_modules; }
