// The texts a programming run shows, in one place.
#pragma once

namespace korvane::texts {

// Status line.
inline constexpr const char* Reset = "Reset";
inline constexpr const char* Searching = "önyükleyici iletişimi aranıyor.";
inline constexpr const char* SearchCancelled = "program yükleyiciyi aramaktan vazgeçildi.";
inline constexpr const char* SearchNoAnswer = "iletişim sağlamadı !";
inline constexpr const char* Writing = "Writing, please wait !";
inline constexpr const char* Done = "yükleme tamam !";
inline constexpr const char* WritingCancelled = "Cancel of writing !";
inline constexpr const char* WrongWriting = "Wrong writing !";
// The device went away during the search (unplugged, hung up).
inline constexpr const char* PortLost = "seri port bağlantısı koptu !";

// Message boxes. Note the order of the line ends: LF CR in the HEX errors,
// CR LF in the search time-out.
inline constexpr const char* EmptyLineHead = "Hex dosya hatası !\n\rBoş satır numarası ";
inline constexpr const char* EmptyLineTail = " !";
inline constexpr const char* NoColonHead = "Hex dosya hatası !\n\rSatır numarası ";
inline constexpr const char* NoColonTail = " sütun ile başlamıyor !";
// A record cut short, with a character that is no hex digit, with a wrong
// checksum or of no known type; a file with no end record; a file rewritten
// during the run.
inline constexpr const char* DamagedRecordHead = "Hex dosya hatası !\n\rSatır numarası ";
inline constexpr const char* DamagedRecordTail = " bozuk kayıt !";
// A data record that runs from program memory into the ID/configuration
// words, or from those into the EEPROM.
inline constexpr const char* CrossingRecordHead = "Hex dosya hatası !\n\rSatır numarası ";
inline constexpr const char* IntoConfigTail = " program belleğinden yapılandırma alanına taşan kayıt !";
inline constexpr const char* IntoEepromTail = " yapılandırma alanından EEPROM alanına taşan kayıt !";
// A data record that no write frame can carry whole: an odd byte count or
// an odd byte address.
inline constexpr const char* OddRecordHead = "Hex dosya hatası !\n\rSatır numarası ";
inline constexpr const char* OddCountTail = " tek sayıda bayt taşıyan kayıt !";
inline constexpr const char* OddAddressTail = " tek bayt adresinde başlayan kayıt !";
// A data record that an extended address record moves: above 64 KiB, where
// only a larger chip has memory, or elsewhere below it.
inline constexpr const char* MovedRecordHead = "Hex dosya hatası !\n\rSatır numarası ";
inline constexpr const char* AboveClassicTail =
    " 64 KB sınırının üstüne düşen kayıt: dosya klasik PIC16'dan çok belleği olan bir yonga (gelişmiş orta sınıf "
    "PIC16 ya da PIC18) için !";
inline constexpr const char* ShiftedTail = " kesim adresiyle (tip 02) kaydırılmış kayıt !";
// With a chip named: a data record the chip has no room for, or that lies
// on its bootloader.
inline constexpr const char* ChipRecordHead = "Hex dosya hatası !\n\rSatır numarası ";
inline constexpr const char* BeyondProgramTail = " yonganın program belleğinin dışına düşen kayıt !";
inline constexpr const char* OnBootloaderTail = " önyükleyicinin alanına düşen kayıt !";
inline constexpr const char* BeyondEepromTail = " yonganın EEPROM alanının dışına düşen kayıt !";
inline constexpr const char* NoSuchWordTail = " yongada bulunmayan bir adrese düşen kayıt !";
inline constexpr const char* NoEepromTail = " EEPROM kaydı: yonganın veri EEPROM'u yok !";
inline constexpr const char* NoEndRecord = "Hex dosya hatası !\n\rDosya sonu kaydı eksik !";
inline constexpr const char* FileChanged = "Hex dosya hatası !\n\rDosya yükleme sırasında değişti !";
inline constexpr const char* WritingError = "Writing error !";
inline constexpr const char* ExchangeTimeout = "iletişimde zaman aşımı !";
inline constexpr const char* SearchTimeout =
    "iletişimde zaman aşımı !, \r\nseri portu kontrol edin ve PIC mikrodenetleyiciyi hazırlayın !";

// With a chip named: the bootloader's answer to BOOT_IDENTIFY. The status
// line, then the box: no block came, a damaged one, another chip (by name,
// or by a device ID the chip table lacks), another rate.
inline constexpr const char* IdentityFailed = "önyükleyici kimliği doğrulanamadı !";
inline constexpr const char* NoIdentityHead = "kartın önyükleyicisi kimliğini bildirmedi: ";
inline constexpr const char* NoIdentityTail = " için Korvane önyükleyicisi bekleniyordu !";
inline constexpr const char* DamagedIdentity = "kartın önyükleyicisinin kimlik bloğu bozuk geldi !";
inline constexpr const char* OtherChipHead = "kartın önyükleyicisi ";
inline constexpr const char* OtherChipMiddle = " için, ";
inline constexpr const char* OtherChipTail = " için değil !";
inline constexpr const char* UnknownChipHead = "kartın önyükleyicisi tanınmayan bir yonga için (aygıt kimliği ";
inline constexpr const char* UnknownChipMiddle = "), ";
inline constexpr const char* OtherRateHead = "kartın önyükleyicisi ";
inline constexpr const char* OtherRateMiddle = " baud için, ";
inline constexpr const char* OtherRateTail = " baud için değil !";

// The second part of the "Writing error !" box when the frame that failed
// held several of the file's records (a bootloader row's): its lines.
inline constexpr const char* FrameLinesHead = "başarısız çerçeve satır ";
inline constexpr const char* FrameLinesMiddle = " - ";
inline constexpr const char* FrameLinesTail = " kayıtlarını taşıyordu";

// Program asked for with no HEX file found or chosen (the window and the
// command-line tool both say so); LF before CR again.
inline constexpr const char* NoHexFile = "dosya hex biçiminde değil veya \n\rdosya bulunamadı !";

// Opening the port.
inline constexpr const char* PortOpenFailed = "seri port hatası !";
inline constexpr const char* PortReadFailed = "seri port okuma hatası !";
inline constexpr const char* PortWriteFailed = "seri port yazma hatası !";
inline constexpr const char* PortTimeoutsFailed = "iletişimde zaman aşımını ayarlayın !";
inline constexpr const char* PortPurgeFailed = "geiçici bellek temizleme hatası!";

}  // namespace korvane::texts
