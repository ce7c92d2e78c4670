#include "loader/identity.h"

#include <algorithm>
#include <cstdio>

#include "loader/protocol_bytes.h"
#include "loader/run_texts.h"

namespace korvane {

namespace {

std::size_t BlockStart(std::span<const std::uint8_t> received) {
    std::size_t start = 0;
    while (start < received.size() && received[start] == BOOT_HERE) ++start;
    return start;
}

std::uint16_t Pair(std::span<const std::uint8_t> block, std::size_t at) {
    return static_cast<std::uint16_t>(block[at] << 8 | block[at + 1]);
}

const chips::Chip* ChipOfDeviceId(std::uint16_t deviceId) {
    for (const chips::Chip& chip : chips::Chips())
        if (chip.deviceId == deviceId) return &chip;
    return nullptr;
}

std::string Name(const chips::Chip& chip) { return std::string(chip.name); }

}  // namespace

std::size_t IdentityBytesMissing(std::span<const std::uint8_t> received) {
    const std::size_t have = received.size() - BlockStart(received);
    return have >= IdentityBlockSize ? 0 : IdentityBlockSize - have;
}

IdentityRead ReadIdentityBlock(std::span<const std::uint8_t> received) {
    const std::span<const std::uint8_t> block = received.subspan(BlockStart(received));
    if (block.empty()) return {};
    IdentityRead read{IdentityRead::Damaged, {}};
    if (block.size() < IdentityBlockSize || block[0] != BOOT_IDENTITY || block[1] != IdentityVersion) return read;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < IdentityBlockSize; ++i) sum = static_cast<std::uint8_t>(sum + block[i]);
    if (sum != 0) return read;
    BootloaderIdentity& identity = read.identity;
    identity.deviceId = Pair(block, 2);
    identity.chip = ChipOfDeviceId(identity.deviceId);
    identity.oscillatorKhz = Pair(block, 4);
    identity.baud = Pair(block, 6) * 100u;
    identity.rowWords = block[8];
    identity.frameBytes = block[9];
    // No row to join records in, or no frame to carry a word: nothing a
    // bootloader could mean.
    if (identity.rowWords == 0 || identity.frameBytes < 2) return read;
    read.kind = IdentityRead::Read;
    return read;
}

std::chrono::milliseconds IdentityTimeout(std::uint32_t baud) {
    // Ten bits a byte: BOOT_IDENTIFY out, the block back.
    const std::uint64_t bits = 10 * (1 + IdentityBlockSize);
    const std::uint64_t wireMs = baud == 0 ? 0 : (bits * 1000 + baud - 1) / baud;
    return std::chrono::milliseconds(wireMs) + IdentityAnswerAllowance;
}

std::string IdentityMismatchText(const BootloaderIdentity& identity, const chips::Chip& asked, std::uint32_t baud) {
    if (identity.chip == nullptr) {
        char id[16];
        std::snprintf(id, sizeof id, "0x%04X", static_cast<unsigned>(identity.deviceId));
        return std::string(texts::UnknownChipHead) + id + texts::UnknownChipMiddle + Name(asked) + texts::OtherChipTail;
    }
    if (identity.chip != &asked)
        return std::string(texts::OtherChipHead) + Name(*identity.chip) + texts::OtherChipMiddle + Name(asked) +
               texts::OtherChipTail;
    // The block gives the rate in hundreds: the run's rate as it would say it.
    if (identity.baud != baud / 100 * 100)
        return std::string(texts::OtherRateHead) + std::to_string(identity.baud) + texts::OtherRateMiddle +
               std::to_string(baud) + texts::OtherRateTail;
    return {};
}

std::string IdentityLine(const BootloaderIdentity& identity) {
    std::string chip;
    if (identity.chip != nullptr) {
        chip = Name(*identity.chip);
    } else {
        char id[32];
        std::snprintf(id, sizeof id, "device ID 0x%04X", static_cast<unsigned>(identity.deviceId));
        chip = id;
    }
    return chip + ", " + std::to_string(identity.oscillatorKhz) + " kHz, " + std::to_string(identity.baud) + " baud, " +
           std::to_string(identity.rowWords) + "-word rows, frames of up to " + std::to_string(identity.frameBytes) +
           " bytes";
}

}  // namespace korvane
