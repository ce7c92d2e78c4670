; Korvane serial bootloader for the enhanced mid-range PIC16 and PIC12:
; 12F1822, 12F1840, 16F1823, 16F1825, 16F1705, 16F1709 and 16F1788.
;
; Speaks the protocol of the classic bootloader (firmware/bootloader.asm):
; after every reset it listens for BOOT_SEARCH for WINDOW_MS, counted from
; its start; if none comes, it starts the user program, whose first four
; words it keeps in user_vector (word 0 jumps here instead), with the
; registers it changed back at their reset values. Otherwise it answers,
; tells who it is when asked (BOOT_IDENTIFY), and serves write frames
; until BOOT_END. Interrupts stay off throughout; a jump to 0 from a
; program is no reset, so everything it relies on it sets itself.
;
; Build:  gpasm -n -p p16f1825 [-D XTAL=... | -D INTOSC=16000000|32000000]
;         [-D BAUD=...] [-D SUPPLY_MV=5000|3300] [-D WINDOW_MS=...] bootloader.asm
; The chip comes from -p alone (chip_settings.inc). It sits in the top 256
; words of program memory.

        errorlevel -302                 ; banks are selected by hand below

        #include "chip_settings.inc"
        #include "clock_settings.inc"
        #include "protocol_bytes.inc"

        if USE_PLL
PLL_CONFIG      equ     _PLLEN_ON
        else
PLL_CONFIG      equ     _PLLEN_OFF
        endif
        if EEPROM_BYTES
CPD_CONFIG      equ     _CPD_OFF
        else
CPD_CONFIG      equ     0x3FFF          ; no data EEPROM, no CPD bit
        endif
CONFIG2_EXTRA   set     0x3FFF
        ifdef   _PPS1WAY_OFF            ; PPS unlocks again after a jump to 0
CONFIG2_EXTRA   set     CONFIG2_EXTRA & _PPS1WAY_OFF & _ZCDDIS_ON
        endif
        ifdef   _LPBOR_OFF
CONFIG2_EXTRA   set     CONFIG2_EXTRA & _LPBOR_OFF
        endif
        ifdef   _VCAPEN_OFF
CONFIG2_EXTRA   set     CONFIG2_EXTRA & _VCAPEN_OFF
        endif
        __config _CONFIG1, OSC_CONFIG & _WDTE_OFF & _PWRTE_ON & _MCLRE_ON & _CP_OFF & CPD_CONFIG & _BOREN_ON & _CLKOUTEN_OFF & _IESO_OFF & _FCMEN_OFF & 0x3FFF
        __config _CONFIG2, _WRT_OFF & PLL_CONFIG & _STVREN_ON & _BORV_HI & _LVP_OFF & _DEBUG_OFF & CONFIG2_EXTRA & 0x3FFF

BOOT_PAGE       equ     high BOOT_START
EEPROM_PAGE     equ     0xF0            ; data EEPROM byte i is word 0xF000 + i

; Common RAM 0x70-0x7F, in every bank. (Bytes of a frame beyond frame_buf's
; 64 go on into row_buf and the GPR above it in linear memory, never here:
; such a frame is refused before any row is read.)
        cblock  0x70
        fr_hi                           ; the frame's header, in the order it
        fr_lo                           ; comes: word address (advancing while
        fr_n                            ; it is stored), byte count, checksum
        fr_sum                          ; (the data bytes are taken off it)
        ticks                           ; 10 ms ticks left before a deadline
        loops                           ; receive loop: passes of spin left
        spin                            ; receive loop: inner count
        count                           ; bytes left to receive
        words                           ; words of the frame left to store
        flags
        row_hi                          ; row held in row_buf (row_lo bit 0
        row_lo                          ; set: none yet in this frame)
        tgt_hi                          ; where the current word goes
        tgt_lo
        walk_mode                       ; what row_walk does
        last_byte                       ; the frame's last byte received
        endc

F_FAILED        equ     0               ; a read-back differed, or a frame was refused
F_LISTENING     equ     1               ; the search was answered: serve frames
WALK_WRITE      equ     0               ; walk_mode bits: write row_buf to memory,
WALK_VERIFY     equ     1               ; compare memory with row_buf (neither: read)

; Linear data memory (FSR 0x2000 on): bank 0's 80 bytes, then bank 1's;
; the 12F1822 and 16F1823 have 112 bytes there, the others more.
frame_buf       equ     0x2000          ; the frame's data bytes
FRAME_BUF_SIZE  equ     0x40            ; 32 words: a whole row of the larger chips
row_buf         equ     frame_buf + FRAME_BUF_SIZE  ; ROW_WORDS words, high byte first
ROW_BUF_END     equ     row_buf + 2 * ROW_WORDS
        if ROW_BUF_END > 0x2070 && ROW_WORDS == D'16'
        error   "row_buf does not fit the linear memory of the 16-word-row chips"
        endif

; The last row of program memory holds the user's words 0-3 and, before
; them, what starts the user program (in part, on the 16-word rows). It is the only row of the bootloader
; a frame rewrites: if that write breaks off and leaves it erased, the
; bootloader itself is whole, and starting the user program runs through
; the erased words past the end of memory into word 0 and back here.
user_vector     equ     PROGRAM_WORDS - 8
START_USER_WORDS set    D'17'           ; end_command and start_user, below
        if ANSEL_BITS
START_USER_WORDS set    START_USER_WORDS + 2
        endif
        ifdef   PPS_TX_REG
START_USER_WORDS set    START_USER_WORDS + 2
        endif
        if USE_INTOSC
START_USER_WORDS set    START_USER_WORDS + 2
        endif
USER_ROW        equ     user_vector & ~(ROW_WORDS - 1)

;----------------------------------------------------------------------------
; Word 0 after a reset or a jump to 0 (any bank, any interrupt enabled):
; INTCON, in every bank, first, so no interrupt of the program runs on.
        org     0x0000
        clrf    INTCON
        movlp   BOOT_PAGE
        goto    boot_entry

;----------------------------------------------------------------------------
; Also where a program that runs off its end through erased words arrives.
        org     BOOT_START
boot_entry:
        clrf    INTCON
; The return stack empty (STKPTR 0x1F, as after a reset): a program that
; jumps to 0 from within its calls leaves them on the stack, and with
; STVREN on the bootloader's own calls would overflow it into a reset.
        movlb   0x1F
        movlw   0x1F
        movwf   STKPTR
        clrf    flags
        if USE_INTOSC
        movlb   1
        movlw   OSCCON_VALUE
        movwf   OSCCON
osc_wait:                               ; until the oscillator is stable
        if USE_PLL
        btfss   OSCSTAT, PLLR           ; the PLL, which runs from HFINTOSC
        else
        btfss   OSCSTAT, HFIOFS
        endif
        goto    osc_wait
        endif
; The pins: TX driven high, then an output (gpsim drives TX only so;
; silicon takes either), RX an input, both digital, on the EUSART.
        movlb   2
        bsf     PIN_LAT, TX_BIT
        ifdef   APF_REG
        movlw   ~APF_BITS
        andwf   APF_REG, f
        endif
        ifdef   APF2_REG
        movlw   ~APF2_BITS
        andwf   APF2_REG, f
        endif
        movlb   1
        bcf     PIN_TRIS, TX_BIT
        bsf     PIN_TRIS, RX_BIT
        if ANSEL_BITS
        movlb   3
        movlw   ~ANSEL_BITS
        andwf   PIN_ANSEL, f
        endif
        ifdef   PPS_TX_REG
        movlb   0x1C                    ; PPSLOCK: unlock, then the pins
        movlw   0x55
        movwf   PPSLOCK
        movlw   0xAA
        movwf   PPSLOCK
        bcf     PPSLOCK, PPSLOCKED
        movlw   PPS_RX_VALUE
        movwf   RXPPS
        movlb   0x1D
        movlw   PPS_TX_CODE
        movwf   PPS_TX_REG
        endif
; The EUSART, bank 3 from here on: BAUDCON before the divisor (gpsim takes
; the rate from the divisor's write), TXEN before SPEN (gpsim's
; transmitter stalls otherwise).
        movlb   3
        clrf    U_SPBRGH
        if USE_BRG16
        movlw   1 << BRG16
        movwf   U_BAUDCON
        else
        clrf    U_BAUDCON               ; 8-bit generator, TX not inverted
        endif
        movlw   SPBRG_VALUE
        movwf   U_SPBRGL
        movlw   (1 << TXEN) | TXSTA_BRGH
        movwf   U_TXSTA
        movlw   (1 << SPEN) | (1 << CREN)
        movwf   U_RCSTA
        movlw   WINDOW_TICKS            ; the window counts from here
        call    rx_within
        goto    command_byte

answer_search:
        bsf     flags, F_LISTENING
        movlw   BOOT_HERE
send_and_listen:
        call    tx_byte

; Until the search is answered only BOOT_SEARCH counts, within the window;
; when it is over the user program starts. Then a time-out (W = 0) is only
; line noise.
command_loop:
        call    rx_byte_until_deadline
command_byte:
        xorlw   BOOT_SEARCH
        btfsc   STATUS, Z
        goto    answer_search
        btfsc   flags, F_LISTENING
        goto    command_listening
        movf    ticks, f                ; 0: the window is over
        btfss   STATUS, Z
        goto    command_loop
        goto    start_user
command_listening:
        xorlw   BOOT_SEARCH ^ BOOT_END
        btfsc   STATUS, Z
        goto    end_command
        xorlw   BOOT_END ^ BOOT_WRITE
        btfsc   STATUS, Z
        goto    write_frame
        xorlw   BOOT_WRITE ^ BOOT_IDENTIFY
        btfss   STATUS, Z
        goto    command_loop            ; anything else is line noise

; The identity block, read through FSR0 from its retlw words (FSR 0x8000
; on reads program memory, the low byte of each word).
        movlw   low identity
        movwf   FSR0L
        movlw   0x80 | high identity
        movwf   FSR0H
identity_byte:
        moviw   FSR0++
        call    tx_byte
        movlw   low identity_end
        xorwf   FSR0L, W
        btfss   STATUS, Z
        goto    identity_byte
        goto    command_loop

;----------------------------------------------------------------------------
; Write frame: address high, address low, N, checksum, then N data bytes
; (words high byte first; an odd N ends in a filler byte that the checksum
; leaves out). Each byte is taken off fr_sum and stored at FSR0 onwards:
; the header at fr_hi (its last byte is fr_sum itself), then the data in
; frame_buf, where bytes beyond its end all land on its last byte. Each
; byte must come within FRAME_GAP_TICKS of the one before (the tool sends a
; frame in one piece, so a long gap means it broke off: the frame is
; dropped).
write_frame:
        clrf    FSR0H
        movlw   fr_hi
        movwf   FSR0L
        movlw   4
        movwf   count
frame_byte:
        movlw   FRAME_GAP_TICKS
        call    rx_within
        movf    ticks, f                ; 0: it broke off
        btfsc   STATUS, Z
        goto    command_loop
        movwf   last_byte
        subwf   fr_sum, f               ; before the store
        movwi   FSR0++
        decfsz  count, f
        goto    frame_byte
        btfsc   FSR0H, 5                ; the data are in, not the header
        goto    frame_received
        movlw   high frame_buf
        movwf   FSR0H
        clrf    FSR0L                   ; low frame_buf
        movf    fr_n, W
        movwf   count
        btfss   STATUS, Z
        goto    frame_byte
frame_received:
        movf    last_byte, W            ; an odd frame's filler is no data
        btfsc   fr_n, 0
        addwf   fr_sum, f
        movf    fr_sum, f
        btfss   STATUS, Z
        goto    command_loop            ; corrupt: write nothing, answer nothing
        movlw   FRAME_BUF_SIZE + 1      ; longer than frame_buf: refused whole
        subwf   fr_n, W
        btfsc   STATUS, C
        goto    answer_refused
        lsrf    fr_n, W
        movwf   words
        btfsc   STATUS, Z               ; no whole word: nothing to store
        goto    answer_frame

; The frame's last word, first + words - 1, must lie below the bootloader's
; page (and so must its first), or both in the EEPROM's page 0xF0 (its
; first word's page is 0xEF or 0xF0 then: bit 0 tells them apart).
        decf    words, W
        addwf   fr_lo, W
        movlw   0
        addwfc  fr_hi, W                ; the last word's page; C: past 0xFFFF
        btfsc   STATUS, C
        goto    answer_refused
        addlw   0x100 - BOOT_PAGE       ; C: at or above the bootloader
        btfss   STATUS, C
        goto    store_frame
        if EEPROM_BYTES == D'256'
        xorlw   EEPROM_PAGE - BOOT_PAGE
        btfss   STATUS, Z
        goto    answer_refused
        btfss   fr_hi, 0
        goto    store_frame
        else
        if EEPROM_BYTES != 0
        error   "the EEPROM check knows 256 bytes or none"
        endif
        endif
; The answer to a write frame: BOOT_WRITTEN, then BOOT_READY, or BOOT_REFUSED
; when the frame was refused or a read-back failed.
answer_refused:
        bsf     flags, F_FAILED
answer_frame:
        movlw   BOOT_WRITTEN
        call    tx_byte
        movlw   BOOT_READY
        btfsc   flags, F_FAILED
        movlw   BOOT_REFUSED
        bcf     flags, F_FAILED
        goto    send_and_listen

        #include "memory_writes.inc"
        #include "serial_link.inc"

; E2, the layout's version, device ID, clock in kHz, baud / 100 (high byte
; first), the write row in words, the largest frame's data bytes, and a
; check byte that makes the sum of all eleven 0 modulo 256.
IDENTITY_SUM    equ     BOOT_IDENTITY + IDENTITY_VERSION + (DEVICE_ID >> 8) + (DEVICE_ID & 0xFF) + ((CLOCK / 1000) >> 8) + ((CLOCK / 1000) & 0xFF) + ((BAUD / 100) >> 8) + ((BAUD / 100) & 0xFF) + ROW_WORDS + FRAME_BUF_SIZE
identity:
        dt      BOOT_IDENTITY, IDENTITY_VERSION, DEVICE_ID >> 8, DEVICE_ID & 0xFF
        dt      (CLOCK / 1000) >> 8, (CLOCK / 1000) & 0xFF, (BAUD / 100) >> 8, (BAUD / 100) & 0xFF
        dt      ROW_WORDS, FRAME_BUF_SIZE, (0x100 - (IDENTITY_SUM & 0xFF)) & 0xFF
identity_end:
        if high identity != high identity_end
        error   "the identity block must not cross a 256-word boundary"
        endif

;----------------------------------------------------------------------------
; BOOT_END: every frame was written and read back before it was answered,
; so the answer is BOOT_READY; then the user program starts.
        if $ > user_vector - START_USER_WORDS
        error   "the bootloader runs into the words that start the user program"
        endif
        org     user_vector - START_USER_WORDS
end_command:
        movlw   BOOT_READY
        call    tx_byte

; Leaves for the user program with every register the bootloader changed
; at its reset value (the data sheets' register summaries, see
; docs/firmware-enhanced.md): the EUSART off (RCSTA, TXSTA, BAUDCON 0,
; SPBRGH:SPBRGL 0) once the last byte has left (TRMT), receiver first as
; on the classic chips; the pins back to inputs, analog where they were,
; the PPS output off; OSCCON 0x38; FSR0, BSR and PCLATH 0. INTCON was
; cleared at word 0, APFCON's bits and RXPPS hold their reset values.
start_user:
        movlb   3
tx_drain:
        btfss   U_TXSTA, TRMT
        goto    tx_drain
        clrf    U_RCSTA
        clrf    U_TXSTA
        clrf    U_BAUDCON
        clrf    U_SPBRGL
        clrf    U_SPBRGH
        clrf    NV_CON1
        if ANSEL_BITS
        movlw   ANSEL_BITS
        iorwf   PIN_ANSEL, f
        endif
        ifdef   PPS_TX_REG
        movlb   0x1D
        clrf    PPS_TX_REG
        endif
        movlb   1
        bsf     PIN_TRIS, TX_BIT
        if USE_INTOSC
        movlw   0x38
        movwf   OSCCON
        endif
        clrf    FSR0L
        clrf    FSR0H
        movlb   0
        clrf    PCLATH                  ; the user's words run as after a reset
        if $ != user_vector
        error   "start_user must end just before user_vector (START_USER_WORDS)"
        endif
user_vector_at:                         ; the user's words 0-3
        dw      0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF
; The word after them: back to word 0 and the bootloader, never on into
; the program's interrupt routine at 0x0004.
        dw      0x2800                  ; goto 0x0000, PCLATH 0

        end
