#include "production/adapter_latency_warning.h"

#include <cstdint>
#include <cstdio>

#include "loader/protocol_bytes.h"

namespace korvane::production {

namespace {

class LatencyWatchedPort final : public SerialPort {
public:
    LatencyWatchedPort(std::unique_ptr<SerialPort> port, const PortLookup& lookup, WarningSink warn)
        : port_(std::move(port)), lookup_(lookup), warn_(std::move(warn)) {}

    bool Open(const std::string& portName) override {
        const bool opened = port_->Open(portName);
        adapter_.reset();
        records_ = 0;
        // After the open: on Linux the low-latency request has been made.
        if (opened) adapter_ = AdapterOf(DevicePathFor(portName, lookup_), lookup_.devices);
        return opened;
    }
    void Close() override {
        if (adapter_) {
            if (const std::optional<std::string> warning = AdapterLatencyWarning(*adapter_, records_)) warn_(*warning);
            adapter_.reset();
        }
        port_->Close();
    }
    std::size_t Write(const std::uint8_t* data, std::size_t count) override {
        if (count > 0 && data[0] == BOOT_WRITE) ++records_;
        return port_->Write(data, count);
    }

    bool ReadLineSettings() override { return port_->ReadLineSettings(); }
    bool Configure(std::uint32_t baudRate) override { return port_->Configure(baudRate); }
    bool SetTimeouts(const CommTimeouts& timeouts) override { return port_->SetTimeouts(timeouts); }
    bool DiscardBuffers() override { return port_->DiscardBuffers(); }
    bool IsOpen() const override { return port_->IsOpen(); }
    bool Gone() const override { return port_->Gone(); }
    PortProblem Problem() const override { return port_->Problem(); }
    std::string FailureDetail() const override { return port_->FailureDetail(); }
    CommTimeouts CurrentTimeouts() override { return port_->CurrentTimeouts(); }
    bool SetRts(bool on) override { return port_->SetRts(on); }
    bool SetDtr(bool on) override { return port_->SetDtr(on); }
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override { return port_->Read(buffer, count); }

private:
    std::unique_ptr<SerialPort> port_;
    PortLookup lookup_;
    WarningSink warn_;
    std::optional<UsbAdapter> adapter_;  // the open port's adapter, until the warning is given
    long records_ = 0;                   // write frames sent since the port opened
};

}  // namespace

std::optional<std::string> AdapterLatencyWarning(const UsbAdapter& adapter, long records) {
    if (!adapter.latencyMs || *adapter.latencyMs <= 1) return std::nullopt;
    const unsigned timer = *adapter.latencyMs;
    const double lost = static_cast<double>(records) * (timer - 1) / 1000.0;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", lost);
    return "korvane-cli: warning: the USB adapter " + AdapterName(adapter) + " holds every answer for up to " +
           std::to_string(timer) + " ms (its latency timer), which cost this run about " + seconds + " s (" +
           std::to_string(records) + " records x " + std::to_string(timer - 1) +
           " ms); set the timer to 1 ms: " + LatencyTimerFix(adapter);
}

std::unique_ptr<SerialPort> WithAdapterLatencyWarning(std::unique_ptr<SerialPort> port, const PortLookup& lookup,
                                                      WarningSink warn) {
    return std::make_unique<LatencyWatchedPort>(std::move(port), lookup, std::move(warn));
}

}  // namespace korvane::production
