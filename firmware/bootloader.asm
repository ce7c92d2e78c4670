; Korvane serial bootloader for the classic self-writing PIC16: 16F873A/874A/
; 876A/877A, 16F873/874/876/877 and 16F882/883/884/886/887.
;
; Sits in the top BOOT_WORDS words of program memory (chip_settings.inc). After every reset it listens
; for BOOT_SEARCH for WINDOW_MS, counted from its start; if none comes, it
; starts the user program, whose first four words it keeps in user_vector
; (word 0 jumps here instead), with the registers it used back at their reset
; values. Otherwise it answers, serves write frames and the identity query
; (the block of identity_byte) until BOOT_END.
; Interrupts stay off throughout. A jump to 0 from a program is no reset:
; everything the bootloader relies on it sets itself.
;
; Build:  gpasm -n -p p16f887 [-D XTAL=...] [-D BAUD=...] [-D SUPPLY_MV=5000|3300]
;         [-D WINDOW_MS=...] bootloader.asm
; The chip comes from -p alone (chip_settings.inc).

        errorlevel -302                 ; banks are selected by hand below
        errorlevel -306                 ; page bits are set by hand below

        #include "chip_settings.inc"
        #include "clock_settings.inc"
        #include "supply_settings.inc"
        #include "protocol_bytes.inc"

        if CHIP_FAMILY == FAMILY_88X
        __config _CONFIG1, OSC_CONFIG & _WDT_OFF & _PWRTE_ON & _MCLRE_ON & _CP_OFF & _CPD_OFF & BOR_CONFIG & _IESO_OFF & _FCMEN_OFF & _LVP_OFF & _DEBUG_OFF
        __config _CONFIG2, BOR_CONFIG2 & _WRT_OFF
        endif
        if CHIP_FAMILY == FAMILY_87X            ; here WRT set lets the program write itself
        __config OSC_CONFIG & _WDT_OFF & _PWRTE_ON & BOR_CONFIG & _LVP_OFF & _CPD_OFF & _WRT_ON & _DEBUG_OFF & _CP_OFF
        endif
        if CHIP_FAMILY == FAMILY_87XA
        __config OSC_CONFIG & _WDT_OFF & _PWRTE_ON & BOR_CONFIG & _LVP_OFF & _CPD_OFF & _WRT_OFF & _DEBUG_OFF & _CP_OFF
        endif

BOOT_PAGE       equ     high BOOT_START ; the bootloader's first 256-word page
EEPROM_WORDS    equ     0x2100          ; word address of data EEPROM byte 0

; RAM at 0x70-0x7F, used only with RP0 clear: banks 0 and 2 reach it on every
; one of these chips (on the 16F873/874 banks 1 and 3 have other RAM there).
        cblock  0x70
        fr_hi                           ; the frame's header, in the order it
        fr_lo                           ; comes: word address (advancing while
        fr_n                            ; it is stored), byte count, checksum
        fr_sum                          ; (the data bytes are taken off it)
        ticks                           ; 10 ms ticks left before a deadline
        loops                           ; receive loop: passes of spin left
        count                           ; bytes left to receive
        words                           ; words of the frame left to store
        flags
        row_hi                          ; row held in row_buf (row_lo bit 0
        row_lo                          ; set: none yet in this frame)
        tgt_hi                          ; where the current word goes
        tgt_lo
        fptr                            ; next word in frame_buf
        walk_mode                       ; what row_walk does
        endc

F_FAILED        equ     0               ; a read-back differed, or a frame was refused
F_LISTENING     equ     1               ; the search was answered: serve frames
WALK_WRITE      equ     0               ; walk_mode bits: write row_buf to memory,
WALK_VERIFY     equ     1               ; compare memory with row_buf (neither: read)

; Bank 0 RAM 0x20-0x6F exists on every one of these chips.
frame_buf       equ     0x20            ; the frame's data bytes, 0x20-0x3F
FRAME_BUF_SIZE  equ     0x20            ; 16 words; HEX records hold 8 or 16
row_buf         equ     0x40            ; ROW_WORDS words, high byte first
spin            equ     0x60            ; receive loop: inner count
        if ROW_WORDS == D'16'           ; the first bit FSR sets past row_buf
ROW_END_BIT     equ     5
        else
ROW_END_BIT     equ     3
        endif
        if (row_buf & (2 * ROW_WORDS - 1)) || (row_buf & (1 << ROW_END_BIT)) || ((row_buf + 2 * ROW_WORDS) & (1 << ROW_END_BIT)) == 0
        error   "row_buf must be aligned to its size for ROW_END_BIT"
        endif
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
START_USER_WORDS equ    D'11'
        endif
USER_ROW        equ     user_vector & ~(ROW_WORDS - 1)
start_user      equ     user_vector - START_USER_WORDS
end_command     equ     start_user - 2
        if USER_ROW < end_command
BOOT_CODE_END   equ     USER_ROW
        else
BOOT_CODE_END   equ     end_command
        endif
        if (low user_vector) != 0xF8
        error   "user_vector must sit 8 words below a 256-word boundary"
        endif
        if (low BOOT_START) != 0
        error   "the bootloader must start a 256-word page"
        endif


;----------------------------------------------------------------------------
; Word 0 after a reset (or a jump to 0, from any bank, with any interrupt
; enabled): always the bootloader. The user's words 0-3 live in user_vector.
; INTCON is in every bank; clearing it (GIE, and every enable bit with it,
; as a reset leaves them) comes first, so no interrupt of the program runs
; from here on.
        org     0x0000
        clrf    INTCON
        if BOOT_PAGE >= 0x18            ; the page bits of PCLATH: 8K words
        movlw   BOOT_PAGE
        movwf   PCLATH
        else
        clrf    STATUS
        if BOOT_PAGE >= 0x08            ; 4K words: page 1 (PC<12> does not exist)
        bsf     PCLATH, 3
        else
        clrf    PCLATH                  ; 2K words: page 0
        endif
        endif
        goto    boot_main

;----------------------------------------------------------------------------
; A program that runs off its end through erased words arrives here with
; any PCLATH: through word 0 like a reset.
        org     BOOT_START
        clrf    PCLATH
        goto    0x0000

; Everything below is set whole or bit by bit as this code needs it: after a
; jump to 0 the program's banks, IRP, USART modes, BAUDCTL (SCKP would invert
; TX, WUE and ABDEN would take RX) and SPBRGH are still in force.
boot_main:
        if BOOT_PAGE >= 0x18
        clrf    STATUS                  ; bank 0, IRP clear
        endif
        clrf    flags
        bsf     PORTC, 6                ; TX idles high, also before the USART owns it
        bsf     STATUS, RP0
        bcf     TRISC, 6                ; TX as output: silicon accepts either, gpsim needs it
        bsf     TRISC, 7                ; RX an input, as the USART needs it
        if CHIP_FAMILY == FAMILY_88X    ; before SPBRG: gpsim takes the rate from that write
        if USE_BRG16
        clrf    SPBRGH                  ; the 16-bit rate generator's high byte: 0
        endif
        bsf     STATUS, RP1
        if USE_BRG16
        movlw   1 << BRG16
        movwf   BAUDCTL
        else
        clrf    BAUDCTL                 ; the 8-bit generator, TX not inverted
        endif
        bcf     STATUS, RP1
        endif
        movlw   SPBRG_VALUE
        movwf   SPBRG
        movlw   (1 << TXEN) | TXSTA_BRGH
        movwf   TXSTA                   ; TXEN before SPEN: gpsim's transmitter stalls otherwise
        bcf     STATUS, RP0
        movlw   (1 << SPEN) | (1 << CREN)
        movwf   RCSTA
        movlw   WINDOW_TICKS            ; the window counts from here
        call    rx_within
        goto    command_byte

answer_search:
        bsf     flags, F_LISTENING
        movlw   BOOT_HERE
send_and_listen:
        call    tx_byte

; Until the search is answered only BOOT_SEARCH counts, within the window:
; other bytes neither count nor move its end, and when it is over the user
; program starts. Then a time-out (W = 0) is only line noise.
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
        xorlw   BOOT_END ^ BOOT_IDENTIFY
        btfsc   STATUS, Z
        goto    identify
        xorlw   BOOT_IDENTIFY ^ BOOT_WRITE
        btfss   STATUS, Z
        goto    command_loop            ; anything else is line noise

;----------------------------------------------------------------------------
; Write frame: address high, address low, N, checksum, then N data bytes
; (words high byte first; an odd N ends in a filler byte that the checksum
; leaves out). Each byte is taken off fr_sum and stored at FSR onwards: the
; header at fr_hi (its last byte is fr_sum itself), then the data in
; frame_buf, where bytes beyond its end all land on its last byte. Each byte
; must come within FRAME_GAP_TICKS of the one before (the tool sends a frame
; in one piece, so a long gap means it broke off: the frame is dropped).
write_frame:
        movlw   fr_hi                   ; fr_hi, fr_lo, fr_n, fr_sum
        movwf   FSR
        movlw   4
        movwf   count
frame_byte:
        movlw   FRAME_GAP_TICKS
        call    rx_within
        movf    ticks, f                ; 0: it broke off
        btfsc   STATUS, Z
        goto    command_loop
        subwf   fr_sum, f               ; before the store
        movwf   INDF
        incf    FSR, f
        btfss   FSR, 5                  ; frame_buf and the header have bit 5 set
        decf    FSR, f
        decfsz  count, f
        goto    frame_byte
        btfss   FSR, 6                  ; past the header (0x74), not in frame_buf
        goto    frame_received
        movlw   frame_buf
        movwf   FSR
        movf    fr_n, W
        movwf   count
        btfss   STATUS, Z
        goto    frame_byte
frame_received:
        btfsc   fr_n, 0                 ; W holds the last byte: an odd frame's filler
        addwf   fr_sum, f
        movf    fr_sum, f
        btfss   STATUS, Z
        goto    command_loop            ; corrupt: write nothing, answer nothing
        movlw   FRAME_BUF_SIZE + 1      ; longer than frame_buf: refused whole
        subwf   fr_n, W
        btfsc   STATUS, C
        goto    answer_refused
        rrf     fr_n, W                 ; C is clear
        movwf   words
        addlw   0xFF                    ; words - 1; C clear: no whole word,
        btfss   STATUS, C               ; nothing to store
        goto    answer_frame

; Program memory below the bootloader, or the EEPROM. The frame's last word
; is words - 1 after its first; C: it lies in the next 256-word page. The
; bootloader starts a page, so the frame is the user's when page + C is
; below it (2 * page + C below 2 * BOOT_PAGE - 1), and the EEPROM's when
; it stays in page 0x21.
        addwf   fr_lo, W
        if EEPROM_BYTES == D'128'
        movwf   tgt_lo                  ; the last word's low byte
        else
        if EEPROM_BYTES != D'256'
        error   "the EEPROM check knows 128 and 256 bytes"
        endif
        endif
        rlf     fr_hi, W                ; 2 * page + C; C: page 0x80 or above
        btfsc   STATUS, C
        goto    answer_refused
        addlw   0x100 - (2 * BOOT_PAGE - 1)
        btfss   STATUS, C
        goto    store_frame
        xorlw   (2 * high EEPROM_WORDS - (2 * BOOT_PAGE - 1)) & 0xFF
        btfss   STATUS, Z
        goto    answer_refused
        if EEPROM_BYTES == D'128'
        btfsc   tgt_lo, 7               ; beyond byte 127
        goto    answer_refused
        endif
        #include "memory_writes.inc"    ; store_frame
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

tx_byte:
        btfss   PIR1, TXIF
        goto    tx_byte
        movwf   TXREG
        return

;----------------------------------------------------------------------------
; BOOT_IDENTIFY, while listening: the identity block, every value assembled
; in from the build's chip, crystal and rate. BOOT_IDENTITY goes first, then
; identity_byte's bytes; the check byte, last, goes out through
; send_and_listen back to the command loop.
IDENTITY_BYTES  equ     D'11'
IDENTITY_KHZ    equ     XTAL / D'1000'  ; the crystal in kHz, rounded down
IDENTITY_BAUD   equ     BAUD / D'100'
IDENTITY_SUM    equ     BOOT_IDENTITY + IDENTITY_VERSION + high DEVICE_ID + low DEVICE_ID + high IDENTITY_KHZ + low IDENTITY_KHZ + high IDENTITY_BAUD + low IDENTITY_BAUD + ROW_WORDS + FRAME_BUF_SIZE
        if IDENTITY_KHZ > 0xFFFF || IDENTITY_BAUD > 0xFFFF
        error   "the crystal in kHz and the rate / 100 must fit in two bytes"
        endif
identify:
        movlw   high identity_byte      ; the computed goto's page: the 4K- and
        movwf   PCLATH                  ; 2K-word chips enter with its page bits only
        movlw   IDENTITY_BYTES - 1
        movwf   count
        movlw   BOOT_IDENTITY
identify_next:
        call    tx_byte
        decf    count, W
        call    identity_byte
        decfsz  count, f
        goto    identify_next
        goto    send_and_listen

; The block's bytes after BOOT_IDENTITY, backwards: W = 9 gives the first
; (the version), W = 0 the check byte.
identity_byte:
        addwf   PCL, f
        retlw   (0x100 - (IDENTITY_SUM & 0xFF)) & 0xFF  ; the eleven bytes sum to 0 modulo 256
        retlw   FRAME_BUF_SIZE
        retlw   ROW_WORDS
        retlw   low IDENTITY_BAUD
        retlw   high IDENTITY_BAUD
        retlw   low IDENTITY_KHZ
        retlw   high IDENTITY_KHZ
        retlw   low DEVICE_ID
        retlw   high DEVICE_ID
        retlw   IDENTITY_VERSION
identity_end:
        if high identity_byte != high (identity_end - 1)
        error   "the identity table crosses a 256-word boundary, which addwf PCL does not"
        endif
        if identity_end - identity_byte != IDENTITY_BYTES
        error   "the identity table must hold the block's bytes after BOOT_IDENTITY"
        endif

        #include "row_walk.inc"

;----------------------------------------------------------------------------
        #include "serial_link.inc"

        if $ > BOOT_CODE_END
        error   "the bootloader runs into the words that start the user program"
        endif

;----------------------------------------------------------------------------
; BOOT_END: every frame was written and read back before it was answered,
; so the answer is BOOT_READY; then the user program starts.
        org     end_command
        movlw   BOOT_READY
        call    tx_byte

; Leaves for the user program with every register the bootloader changed at
; its reset value (DS39582, DS30292, DS41291: TXSTA 0000 -010, RCSTA
; 0000 000x, SPBRG 0, TRISC 1111 1111, BAUDCTL 01-0 0-00, SPBRGH 0; INTCON
; was cleared at word 0, RC7 set an input then). After the wait for TRMT
; (the shift register empty), RCSTA goes first: gpsim's USART, turned off
; transmitter first, now and then stays silent for the program that sets it
; up again (docs/firmware.md); the chip takes either order.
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
        clrf    TXSTA
        clrf    SPBRG
        bsf     TRISC, 6
        if USE_BRG16                    ; SPBRGH is 0 since boot_main
        bsf     STATUS, RP1
        clrf    BAUDCTL
        endif
        clrf    STATUS                  ; bank 0
        clrf    PCLATH                  ; the user's words run as after a reset
user_vector_at:                         ; the user's words 0-3
        dw      0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF
; The word after them: back to word 0 and the bootloader, never on into
; the program's interrupt routine at 0x0004. A program's words 0-3 jump to
; its start; left erased (a write of their block that broke off), they run
; through to here, and the bootloader waits for a run.
        dw      0x2800                  ; goto 0x0000, page 0 with PCLATH 0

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
