#include "loader/run_cleanup.h"

namespace korvane {

RunCleanup::RunCleanup(SerialPort& port, std::optional<HexFile>& hex, bool& busy)
    : port_(port), hex_(hex), busy_(busy) {}

RunCleanup::~RunCleanup() {
    if (leftByError_) {
        // The target is not left held by DTR after an error.
        SwitchDtrOff();
        // The error report comes after the run: the file must not stay open
        // behind it, where it would keep a compiler from rewriting it.
        // Release reports nothing, so the error that ended the run is the
        // one shown.
        if (hex_) hex_->Release();
    }
    // The port is open only inside a run; the next run, or another
    // program, must find it free.
    ClosePort();
    // Last, and always: a run that stayed busy would turn every later start
    // away.
    busy_ = false;
}

void RunCleanup::SwitchDtrOff() noexcept {
    try {
        port_.SetDtr(false);
    } catch (...) {
        // The port is closed next all the same.
    }
}

void RunCleanup::ClosePort() noexcept {
    try {
        if (port_.IsOpen()) port_.Close();
    } catch (...) {
        // Nothing more can be done for the port; the run must still end.
    }
}

}  // namespace korvane
