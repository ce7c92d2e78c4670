// The ways the virtual bootloader can be told to misbehave, so the host's
// failure handling can be exercised without a broken board.
#pragma once

#include <chrono>
#include <cstddef>

namespace korvane::target {

struct FaultPlan {
    bool silent = false;                          // never send a byte
    std::size_t answerSearchAfter = 0;            // leave the first K search bytes unanswered
    bool wrongAnswer = false;                     // wrong answer to every write frame and to the end byte
    bool firstByteOnly = false;                   // write answers stop after BOOT_WRITTEN
    std::chrono::milliseconds lateSecondByte{0};  // delay before BOOT_READY of a write answer
    std::size_t surplus = 0;                      // extra bytes after every correct answer
    std::size_t failAtRecord = 0;                 // 1-based write frame answered wrongly; 0: none
    std::size_t vanishAtRecord = 0;               // 1-based write frame at which the port goes away; 0: none
    bool damagedIdentity = false;                 // the identity block's check byte off by one
};

}  // namespace korvane::target
