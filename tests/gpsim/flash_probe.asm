; Self-programming probe for the enhanced mid-range PIC16 (PIC12F1xxx and
; PIC16F1xxx) in gpsim: erases a row, reads it back, writes 32 words
; through the write latches, reads them back, reads the data EEPROM that
; the HEX file gives and the device ID. Every result goes to common RAM
; (the device ID to bank 0) for the test script (tests/gpsim/flash_probe.sh)
; to judge; the program then waits at DoneAddress.
;
; gpasm -p p16f1823 [-D EEPROM] [-D ROW=0x1fc0] flash_probe.asm
;
; The program-memory control registers sit at the same places in bank 3
; on all of these chips (EEADRL/PMADRL ... EECON2/PMCON2), so they are
; named here once.

        radix   dec
        errorlevel -302         ; the bank is selected with movlb

AdrL    equ     0x11            ; bank 3
AdrH    equ     0x12
DatL    equ     0x13
DatH    equ     0x14
Con1    equ     0x15
Con2    equ     0x16
Status  equ     0x03
Z       equ     2
RD      equ     0
WR      equ     1
WREN    equ     2
FREE    equ     4
CFGS    equ     6
LWLO    equ     5
EEPGD   equ     7

; Results in common RAM (0x70-0x7f, seen from every bank).
ErasedLo        equ     0x70    ; Row after the row erase
ErasedHi        equ     0x71
Con1AfterErase  equ     0x72
Erased16Lo      equ     0x73    ; Row + 16 after the row erase
Erased16Hi      equ     0x74
Con1AfterWrite  equ     0x75
WrittenLo       equ     0x76    ; Row after 32 latches were loaded and committed
WrittenHi       equ     0x77
Written16Lo     equ     0x78    ; Row + 16 after that
Written16Hi     equ     0x79
Eeprom0         equ     0x7a    ; data EEPROM bytes 0 and 1
Eeprom1         equ     0x7b
Beyond32Lo      equ     0x7c    ; Row + 32: neither erased nor written
Beyond32Hi      equ     0x7d
Count           equ     0x7e
Finished        equ     0x7f    ; 0xa5 once every result is in
DevIdLo         equ     0x20    ; bank 0: the device ID (configuration word 0x8006)
DevIdHi         equ     0x21

#ifdef ROW
Row             equ     ROW     ; another row boundary (a 32-word row's)
#else
Row             equ     0x0200  ; a row boundary for 16- and 32-word rows
#endif
DoneAddress     equ     0x0100
Filler          equ     0x2aaa  ; what the HEX file puts in Row .. Row + 63

        __config 0x8007, 0x3fe4 ; internal oscillator, watchdog off
        __config 0x8008, 0x3fff

        org     0
        goto    Start

        org     0x0010
Start:
        clrf    Finished
        movlb   3
        ; Erase the row at Row.
        movlw   low Row
        movwf   AdrL
        movlw   high Row
        movwf   AdrH
        movlw   (1 << EEPGD) | (1 << FREE) | (1 << WREN)
        movwf   Con1
        call    Unlock
        bcf     Con1, WREN
        movf    Con1, w
        movwf   Con1AfterErase
        call    ReadWord
        movwf   ErasedLo
        movf    DatH, w
        movwf   ErasedHi
        movlw   low (Row + 16)
        movwf   AdrL
        call    ReadWord
        movwf   Erased16Lo
        movf    DatH, w
        movwf   Erased16Hi

        ; Load 32 latches from Row with 0x0100 + i, committing with the last.
        movlw   low Row
        movwf   AdrL
        clrf    Count
NextLatch:
        movf    Count, w
        movwf   DatL
        movlw   0x01
        movwf   DatH
        movlw   (1 << EEPGD) | (1 << LWLO) | (1 << WREN)
        movwf   Con1
        movf    Count, w
        xorlw   31
        btfsc   Status, Z
        bcf     Con1, LWLO
        call    Unlock
        incf    AdrL, f
        incf    Count, f
        movf    Count, w
        xorlw   32
        btfss   Status, Z
        goto    NextLatch
        bcf     Con1, WREN
        movf    Con1, w
        movwf   Con1AfterWrite

        movlw   low Row
        movwf   AdrL
        call    ReadWord
        movwf   WrittenLo
        movf    DatH, w
        movwf   WrittenHi
        movlw   low (Row + 16)
        movwf   AdrL
        call    ReadWord
        movwf   Written16Lo
        movf    DatH, w
        movwf   Written16Hi
        movlw   low (Row + 32)
        movwf   AdrL
        call    ReadWord
        movwf   Beyond32Lo
        movf    DatH, w
        movwf   Beyond32Hi

#ifdef EEPROM
        ; The data EEPROM's first two bytes, from the HEX file.
        clrf    AdrH
        clrf    AdrL
        clrf    Con1
        bsf     Con1, RD
        movf    DatL, w
        movwf   Eeprom0
        incf    AdrL, f
        bsf     Con1, RD
        movf    DatL, w
        movwf   Eeprom1
#endif
        ; The device ID: configuration space (CFGS), word 6.
        clrf    AdrH
        movlw   6
        movwf   AdrL
        movlw   (1 << EEPGD) | (1 << CFGS)
        movwf   Con1
        bsf     Con1, RD
        nop
        nop
        nop
        movf    DatH, w
        movlb   0
        movwf   DevIdHi
        movlb   3
        movf    DatL, w
        movlb   0
        movwf   DevIdLo

        movlw   0xa5
        movwf   Finished
        goto    Done

; The word at AdrH:AdrL: low byte in W, high byte in DatH.
ReadWord:
        movlw   1 << EEPGD
        movwf   Con1
        bsf     Con1, RD
        nop
        nop
        nop
        movf    DatL, w
        return

; The unlock sequence and the write (or erase) it starts; the CPU stalls
; until it is done.
Unlock:
        movlw   0x55
        movwf   Con2
        movlw   0xaa
        movwf   Con2
        bsf     Con1, WR
        nop
        nop
        return

        org     DoneAddress
Done:
        goto    Done

        org     Row
        fill    Filler, 64

#ifdef EEPROM
        org     0xf000
        dw      0x00a5, 0x005a
#endif
        end
