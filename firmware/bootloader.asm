; Korvane serial bootloader for the classic self-writing PIC16: 16F873A/874A/
; 876A/877A, 16F873/874/876/877 and 16F882/883/884/886/887.
;
; Sits in the top BOOT_WORDS words of program memory (chip_settings.inc). After every reset it listens
; for BOOT_SEARCH for WINDOW_MS; if none comes, it starts the user program,
; whose first four words it keeps in user_vector (word 0 jumps here instead).
; Otherwise it answers and serves write frames until BOOT_END.
;
; Build:  gpasm -n -p p16f887 [-D XTAL=...] [-D BAUD=...] [-D WINDOW_MS=...] bootloader.asm
; The chip comes from -p alone (chip_settings.inc).

        errorlevel -302                 ; banks are selected by hand below
        errorlevel -306                 ; page bits are set by hand below

        #include "chip_settings.inc"
        #include "clock_settings.inc"
        #include "protocol_bytes.inc"

        if CHIP_FAMILY == FAMILY_88X
        __config _CONFIG1, OSC_CONFIG & _WDT_OFF & _PWRTE_ON & _MCLRE_ON & _CP_OFF & _CPD_OFF & _BOR_ON & _IESO_OFF & _FCMEN_OFF & _LVP_OFF & _DEBUG_OFF
        __config _CONFIG2, _BOR40V & _WRT_OFF
        endif
        if CHIP_FAMILY == FAMILY_87X            ; here WRT set lets the program write itself
        __config OSC_CONFIG & _WDT_OFF & _PWRTE_ON & _BOREN_ON & _LVP_OFF & _CPD_OFF & _WRT_ON & _DEBUG_OFF & _CP_OFF
        endif
        if CHIP_FAMILY == FAMILY_87XA
        __config OSC_CONFIG & _WDT_OFF & _PWRTE_ON & _BOREN_ON & _LVP_OFF & _CPD_OFF & _WRT_OFF & _DEBUG_OFF & _CP_OFF
        endif

EEPROM_WORDS    equ     0x2100          ; word address of data EEPROM byte 0

; RAM at 0x70-0x7F, used only with RP0 clear: banks 0 and 2 reach it on every
; one of these chips (on the 16F873/874 banks 1 and 3 have other RAM there).
        cblock  0x70
        ticks                           ; 10 ms ticks left before a deadline
        rx_byte
        fr_hi                           ; word address of the frame, advancing
        fr_lo
        fr_n                            ; byte count of the frame
        fr_sum                          ; checksum of the frame
        sum                             ; checksum of the bytes received
        count                           ; bytes left to receive
        words                           ; words of the frame left to store
        row_hi                          ; row held in row_buf
        row_lo
        flags
        fptr                            ; next frame byte in frame_buf
        tgt_hi                          ; where the current word goes
        tgt_lo
        walk_mode                       ; what row_walk does
        endc
word_hi         equ     count           ; the word being stored (count is free then)
word_lo         equ     sum

F_HELD          equ     0               ; row_buf holds the row row_hi:row_lo
F_FAILED        equ     1               ; a read-back differed, or a frame was refused
WALK_WRITE      equ     0               ; walk_mode bits: write row_buf to flash,
WALK_VERIFY     equ     1               ; compare flash with row_buf (neither: read)

; Bank 0 RAM 0x20-0x6F exists on every one of these chips.
row_buf         equ     0x20            ; ROW_WORDS words, high byte first
frame_buf       equ     0x40            ; the frame's data bytes
FRAME_BUF_SIZE  equ     0x20            ; 16 words; HEX records hold 8 or 16

        if row_buf + 2 * ROW_WORDS > frame_buf
        error   "row_buf runs into frame_buf"
        endif

; The last row of program memory holds only what starts the user program:
; if a write of it breaks off and leaves it erased, the bootloader itself
; is whole, and starting the user program runs through the erased words
; into word 0 and back into the bootloader.
user_vector     equ     PROGRAM_WORDS - 8
USER_ROW        equ     user_vector & ~(ROW_WORDS - 1)
start_user      equ     user_vector - 12
        if USER_ROW < start_user
BOOT_CODE_END   equ     USER_ROW
        else
BOOT_CODE_END   equ     start_user
        endif


;----------------------------------------------------------------------------
; Word 0 after a reset: always the bootloader. The user's words 0-3 live in
; user_vector.
        org     0x0000
        movlw   high boot_main
        movwf   PCLATH
        goto    boot_main
        nop

;----------------------------------------------------------------------------
        org     BOOT_START
boot_main:
        clrf    STATUS
        clrf    flags
        bsf     PORTC, 6                ; TX idles high, also before the USART owns it
        bsf     STATUS, RP0
        bcf     TRISC, 6                ; TX as output: silicon accepts either, gpsim needs it
        movlw   SPBRG_VALUE
        movwf   SPBRG
        movlw   (1 << TXEN) | TXSTA_BRGH
        movwf   TXSTA                   ; TXEN before SPEN: gpsim's transmitter stalls otherwise
        bcf     STATUS, RP0
        movlw   (1 << SPEN) | (1 << CREN)
        movwf   RCSTA
        movlw   (1 << T1CKPS1) | (1 << T1CKPS0) | (1 << TMR1ON)
        movwf   T1CON
        movlw   WINDOW_TICKS
        movwf   ticks
search_wait:
        call    rx_byte_until_deadline
        btfss   STATUS, C
        goto    start_user
        xorlw   BOOT_SEARCH
        btfss   STATUS, Z
        goto    search_wait
answer_search:
        movlw   BOOT_HERE
        call    tx_byte

command_loop:
        clrf    ticks
        call    rx_byte_until_deadline
        btfss   STATUS, C
        goto    command_loop
        xorlw   BOOT_SEARCH
        btfsc   STATUS, Z
        goto    answer_search
        xorlw   BOOT_SEARCH ^ BOOT_WRITE
        btfsc   STATUS, Z
        goto    write_frame
        xorlw   BOOT_WRITE ^ BOOT_END
        btfss   STATUS, Z
        goto    command_loop            ; anything else is line noise

; BOOT_END: write what is still held, answer, and start the user program.
        call    row_flush
        call    send_verdict
        xorlw   BOOT_READY
        btfsc   STATUS, Z
        goto    start_user
        goto    command_loop

;----------------------------------------------------------------------------
; Write frame: address high, address low, N, checksum, then N data bytes
; (words high byte first; an odd N ends in a filler byte that the checksum
; leaves out).
write_frame:
        movlw   fr_hi                   ; fr_hi, fr_lo, fr_n, fr_sum
        movwf   FSR
        movlw   4
        call    receive_bytes
        btfss   STATUS, C
        goto    command_loop            ; broke off: drop it, answer nothing
        movlw   frame_buf
        movwf   FSR
        clrf    sum
        movf    fr_n, W
        call    receive_bytes
        btfss   STATUS, C
        goto    command_loop
        movf    rx_byte, W              ; the filler of an odd frame
        btfsc   fr_n, 0
        subwf   sum, f
        movf    sum, W
        xorwf   fr_sum, W
        btfss   STATUS, Z
        goto    command_loop            ; corrupt: write nothing, answer nothing
        movlw   FRAME_BUF_SIZE + 1      ; longer than frame_buf: refused whole
        subwf   fr_n, W
        btfsc   STATUS, C
        goto    answer_refused

        bcf     STATUS, C
        rrf     fr_n, W
        iorlw   0                       ; rrf leaves Z alone
        movwf   words
        btfsc   STATUS, Z
        goto    answer_frame            ; no whole word: nothing to store
        ; tgt_hi:tgt_lo := the frame's last word address
        decf    words, W
        addwf   fr_lo, W
        movwf   tgt_lo
        movf    fr_hi, W
        btfsc   STATUS, C
        addlw   1
        movwf   tgt_hi
        movf    fr_hi, W
        xorlw   high EEPROM_WORDS
        btfsc   STATUS, Z
        goto    check_eeprom_range
        ; program memory below the bootloader: first and last word there
        movf    fr_hi, W
        sublw   high BOOT_START - 1
        btfss   STATUS, C
        goto    answer_refused
        movf    tgt_hi, W
        sublw   high BOOT_START - 1
        btfsc   STATUS, C
        goto    store_program
        goto    answer_refused
check_eeprom_range:                     ; the last word in the EEPROM too
        movf    tgt_hi, W
        xorlw   high EEPROM_WORDS
        btfss   STATUS, Z
        goto    answer_refused
        if EEPROM_BYTES < 256
        movlw   EEPROM_BYTES
        subwf   tgt_lo, W
        btfsc   STATUS, C
        goto    answer_refused
        endif
        goto    store_eeprom

; Receives W bytes into FSR onwards, adding them to sum; bytes beyond the
; end of frame_buf all land on its last byte. C clear: the frame broke off
; (the tool sends a frame in one piece, so a long gap means it broke off).
receive_bytes:
        movwf   count
receive_next:
        bsf     STATUS, C
        movf    count, f
        btfsc   STATUS, Z
        return
        movlw   FRAME_GAP_TICKS
        movwf   ticks
        call    rx_byte_until_deadline
        btfss   STATUS, C
        return
        addwf   sum, f
        decf    count, f
        movwf   INDF
        movlw   frame_buf + FRAME_BUF_SIZE - 1
        xorwf   FSR, W
        btfss   STATUS, Z
        incf    FSR, f
        goto    receive_next

;----------------------------------------------------------------------------
; The answer to a write frame: BOOT_WRITTEN, then BOOT_READY, or BOOT_REFUSED
; when the frame was refused or a read-back failed.
answer_refused:
        bsf     flags, F_FAILED
answer_frame:
        movlw   BOOT_WRITTEN
        call    tx_byte
        call    send_verdict
        goto    command_loop

; Sends BOOT_READY, or BOOT_REFUSED (and forgets the failure) when F_FAILED;
; returns the byte sent in W.
send_verdict:
        movlw   BOOT_READY
        btfsc   flags, F_FAILED
        movlw   BOOT_REFUSED
        bcf     flags, F_FAILED
tx_byte:
        btfss   PIR1, TXIF
        goto    tx_byte
        movwf   TXREG
        return

;----------------------------------------------------------------------------
        #include "serial_link.inc"
        #include "memory_writes.inc"

        if $ > BOOT_CODE_END
        error   "the bootloader runs into the words that start the user program"
        endif

;----------------------------------------------------------------------------
; Leaves for the user program with the USART and timer 1 off as after a
; reset. SPBRG and BRGH keep their values: gpsim's USART does not start
; again once they were cleared (and a program that uses the USART sets them
; anyway); SPEN goes off before TXEN for the same reason.
        org     start_user
        bsf     STATUS, RP0
tx_drain:                               ; until the last byte has left
        btfss   TXSTA, TRMT
        goto    tx_drain
        bcf     STATUS, RP0
        clrf    RCSTA
        bsf     STATUS, RP0
        bcf     TXSTA, TXEN
        bsf     TRISC, 6
        bcf     STATUS, RP0
        clrf    T1CON
        bcf     PIR1, TMR1IF
        call    clear_pclath
user_vector_at:                         ; the user's words 0-3
        dw      0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF
        dw      0x2804                  ; goto 0x0004, page 0 with PCLATH 0
; A return sets all 13 PC bits from the stack, so this reaches user_vector
; with PCLATH 0, as after a reset.
clear_pclath:
        clrf    PCLATH
        return

        if user_vector_at != user_vector
        error   "start_user must end just before user_vector"
        endif
        if (user_vector & 3) != 0
        error   "user_vector must start a 4-word block"
        endif
        if $ > PROGRAM_WORDS
        error   "the bootloader does not fit in program memory"
        endif

        end
