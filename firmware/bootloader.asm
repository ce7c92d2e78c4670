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
        fr_hi                           ; the frame's header, in the order it
        fr_lo                           ; comes: word address (advancing while
        fr_n                            ; it is stored), byte count, checksum
        fr_sum
        sum                             ; checksum of the bytes received
        count                           ; bytes left to receive
        words                           ; words of the frame left to store
        row_hi                          ; row held in row_buf; bit 7 set: none
        row_lo
        flags
        fptr                            ; next word in frame_buf
        tgt_hi                          ; where the current word goes
        tgt_lo
        walk_mode                       ; what row_walk does
        loops                           ; receive loop: passes of spin left
        endc
word_hi         equ     count           ; the word being stored (count and
word_lo         equ     sum             ; sum are free then)

F_FAILED        equ     0               ; a read-back differed, or a frame was refused
WALK_WRITE      equ     0               ; walk_mode bits: write row_buf to flash,
WALK_VERIFY     equ     1               ; compare flash with row_buf (neither: read)

; Bank 0 RAM 0x20-0x6F exists on every one of these chips.
frame_buf       equ     0x20            ; the frame's data bytes, 0x20-0x3F
FRAME_BUF_SIZE  equ     0x20            ; 16 words; HEX records hold 8 or 16
row_buf         equ     0x40            ; ROW_WORDS words, high byte first
spin            equ     0x60            ; receive loop: inner count

        if row_buf + 2 * ROW_WORDS > spin
        error   "row_buf runs into spin"
        endif

; The last row of program memory holds only what starts the user program:
; if a write of it breaks off and leaves it erased, the bootloader itself
; is whole, and starting the user program runs through the erased words
; into word 0 and back into the bootloader.
user_vector     equ     PROGRAM_WORDS - 8
        if USE_BRG16                    ; the words of start_user below
START_USER_WORDS equ    D'13'
        else
START_USER_WORDS equ    D'10'
        endif
USER_ROW        equ     user_vector & ~(ROW_WORDS - 1)
start_user      equ     user_vector - START_USER_WORDS
end_command     equ     start_user - 5
        if USER_ROW < end_command
BOOT_CODE_END   equ     USER_ROW
        else
BOOT_CODE_END   equ     end_command
        endif
        if (low user_vector) != 0xF8
        error   "user_vector must sit 8 words below a 256-word boundary"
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
; A jump to 0 may come from any bank, and a program that runs off its end
; through erased words arrives here with any PCLATH.
        org     BOOT_START
boot_main:
        clrf    STATUS
        movlw   high boot_main
        movwf   PCLATH
        clrf    flags
        bsf     row_hi, 7               ; no row held
        bsf     PORTC, 6                ; TX idles high, also before the USART owns it
        bsf     STATUS, RP0
        bcf     TRISC, 6                ; TX as output: silicon accepts either, gpsim needs it
        if USE_BRG16                    ; before SPBRG: gpsim takes the rate from that write
        bsf     STATUS, RP1
        bsf     BAUDCTL, BRG16          ; the 16-bit rate generator, SPBRGH 0 as after a reset
        bcf     STATUS, RP1
        endif
        movlw   SPBRG_VALUE
        movwf   SPBRG
        movlw   (1 << TXEN) | TXSTA_BRGH
        movwf   TXSTA                   ; TXEN before SPEN: gpsim's transmitter stalls otherwise
        bcf     STATUS, RP0
        movlw   (1 << SPEN) | (1 << CREN)
        movwf   RCSTA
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

command_loop:                           ; a time-out only waits again
        call    rx_byte_until_deadline
        btfss   STATUS, C
        goto    command_loop
        xorlw   BOOT_SEARCH
        btfsc   STATUS, Z
        goto    answer_search
        xorlw   BOOT_SEARCH ^ BOOT_END
        btfsc   STATUS, Z
        goto    end_command
        xorlw   BOOT_END ^ BOOT_WRITE
        btfss   STATUS, Z
        goto    command_loop            ; anything else is line noise

;----------------------------------------------------------------------------
; Write frame: address high, address low, N, checksum, then N data bytes
; (words high byte first; an odd N ends in a filler byte that the checksum
; leaves out).
write_frame:
        movlw   fr_hi                   ; fr_hi, fr_lo, fr_n, fr_sum
        movwf   FSR
        movlw   4
        movwf   count
        call    receive_bytes
        btfss   STATUS, C
        goto    command_loop            ; broke off: drop it, answer nothing
        movlw   frame_buf
        movwf   FSR
        clrf    sum
        movf    fr_n, W
        movwf   count
        btfss   STATUS, Z
        call    receive_bytes
        btfss   STATUS, C
        goto    command_loop
        btfsc   fr_n, 0                 ; W holds the last byte: an odd frame's filler
        subwf   sum, f
        movf    sum, W
        xorwf   fr_sum, W
        btfss   STATUS, Z
        goto    command_loop            ; corrupt: write nothing, answer nothing
        movlw   FRAME_BUF_SIZE + 1      ; longer than frame_buf: refused whole
        subwf   fr_n, W
        btfsc   STATUS, C
        goto    answer_refused
        rrf     fr_n, W                 ; C is clear
        movwf   words
        movf    words, f
        btfsc   STATUS, Z
        goto    answer_frame            ; no whole word: nothing to store

; Program memory below the bootloader, or the EEPROM: the last word decides
; (the first is at most 15 words below it, and a frame that runs past
; 0xFFFF is refused).
        decf    words, W
        addwf   fr_lo, W
        movwf   tgt_lo
        movf    fr_hi, W
        btfsc   STATUS, C
        addlw   1
        btfsc   STATUS, C
        goto    answer_refused
        movwf   tgt_hi                  ; tgt: the frame's last word
        movlw   low BOOT_START          ; tgt < BOOT_START: tgt_hi below
        subwf   tgt_lo, W               ; high BOOT_START, or one more when
        movlw   high BOOT_START         ; tgt_lo is below low BOOT_START
        btfss   STATUS, C
        movlw   high BOOT_START + 1
        subwf   tgt_hi, W
        btfss   STATUS, C
        goto    store_frame
        movf    fr_hi, W                ; the EEPROM: first and last word in 0x21xx
        xorwf   tgt_hi, W
        btfss   STATUS, Z
        goto    answer_refused
        movf    fr_hi, W
        xorlw   high EEPROM_WORDS
        btfss   STATUS, Z
        goto    answer_refused
        if EEPROM_BYTES == D'128'
        btfsc   tgt_lo, 7               ; beyond byte 127
        goto    answer_refused
        else
        if EEPROM_BYTES != D'256'
        error   "the EEPROM check knows 128 and 256 bytes"
        endif
        endif
        goto    store_frame

; Receives `count` (at least 1) bytes into FSR onwards, adding them to sum;
; bytes beyond the end of frame_buf all land on its last byte. C clear: the
; frame broke off (the tool sends a frame in one piece, so a long gap means
; it broke off). C set: all came, the last one in W.
receive_bytes:
        movlw   FRAME_GAP_TICKS
        call    rx_within
        btfss   STATUS, C
        return
        addwf   sum, f
        movwf   INDF
        incf    FSR, f
        btfss   FSR, 5                  ; frame_buf and the header have bit 5 set
        decf    FSR, f
        decfsz  count, f
        goto    receive_bytes
        bsf     STATUS, C
        return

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
; BOOT_END: write what is still held, answer, and start the user program
; (a failed read-back keeps the bootloader listening).
        org     end_command
        call    row_flush
        call    send_verdict
        xorlw   BOOT_READY
        btfss   STATUS, Z
        goto    command_loop

; Leaves for the user program with the USART off as after a reset. SPBRG and
; BRGH keep their values: gpsim's USART does not start again once they were
; cleared (and a program that uses the USART sets them anyway); SPEN goes
; off before TXEN for the same reason.
        if $ != start_user
        error   "the end command must run into start_user"
        endif
        bsf     STATUS, RP0
tx_drain:                               ; until the last byte has left
        btfss   TXSTA, TRMT
        goto    tx_drain
        bcf     STATUS, RP0
        clrf    RCSTA
        bsf     STATUS, RP0
        bcf     TXSTA, TXEN
        bsf     TRISC, 6
        if USE_BRG16
        bsf     STATUS, RP1
        bcf     BAUDCTL, BRG16
        bcf     STATUS, RP1
        endif
        bcf     STATUS, RP0
        clrf    PCLATH                  ; the user's words run as after a reset
user_vector_at:                         ; the user's words 0-3
        dw      0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF
        dw      0x2804                  ; goto 0x0004, page 0 with PCLATH 0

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
