// The texts the main window shows of its own (the run's texts live in
// loader/run_texts.h).
#pragma once

#include "loader/run_texts.h"
#include "version/korvane_version.h"

namespace korvane::form_texts {

inline constexpr const char* Title = "Korvane";  // the application, its task-bar entry
// The window's and the message boxes' caption: the name and the version.
inline constexpr const char* Caption = "Korvane " KORVANE_VERSION;

inline constexpr const char* ChooseFileButton = "dosya ara (F2)";
inline constexpr const char* ProgramButton = "Program (F4)";
inline constexpr const char* CancelButton = "Vazgeç (ESC)";
inline constexpr const char* HelpButton = "Yardım (F1)";
inline constexpr const char* PortLabel = "Port";
inline constexpr const char* StatusLabel = "Bilgi";
inline constexpr const char* RateLabel = "Bd";
inline constexpr const char* EepromBox = "EEPROM";
inline constexpr const char* Credit = "© 2026 Korvane geliştiricileri";
inline constexpr const char* WebAddress = "korvane.example.org";

// A port name's tool tip when no device is present for it.
inline constexpr const char* NoDevice = "(yok)";
// A USB adapter's latency timer in a port's tool tip; %1 the milliseconds.
inline constexpr const char* LatencyTimer = "gecikme zamanlayıcısı %1 ms";

inline constexpr const char* HexFilter = "Hex dosya (*.hex)";

inline constexpr const char* NoHexFile = texts::NoHexFile;
inline constexpr const char* FileReadError = "Dosya okuma hatası !";
// A file name korvane.ini could not keep: it holds a line feed or a CR.
inline constexpr const char* FileNameWithLineEnd = "Dosya adı satır sonu içeremez !";
// An error that is no std::exception still reaches the error report.
inline constexpr const char* UnknownError = "Unknown error";

// The help document and the place in it that the Help command opens.
inline constexpr const char* HelpFileName = "Korvane.html";
inline constexpr const char* HelpTopic = "TApplication_HelpJump";

}  // namespace korvane::form_texts
