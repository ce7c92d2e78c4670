; Korvane serial bootloader for the PIC16F877A and PIC16F876A.
;
; Sits in the top 512 words of program memory (0x1E00-0x1FFF). After every reset it listens
; for BOOT_SEARCH for WINDOW_MS; if none comes, it starts the user program,
; whose first four words it keeps in user_vector (word 0 jumps here instead).
; Otherwise it answers and serves write frames until BOOT_END.
;
; Build:  gpasm -n [-D XTAL=...] [-D BAUD=...] [-D WINDOW_MS=...] bootloader.asm

        list    p=16f877a
        #include <p16f877a.inc>
        errorlevel -302                 ; banks are selected by hand below
        errorlevel -306                 ; page bits are set by hand below

        #include "clock_settings.inc"
        #include "protocol_bytes.inc"

        __config OSC_CONFIG & _WDT_OFF & _PWRTE_ON & _BOREN_ON & _LVP_OFF & _CPD_OFF & _WRT_OFF & _DEBUG_OFF & _CP_OFF

BOOT_START      equ     0x1E00          ; first word of the bootloader
EEPROM_WORDS    equ     0x2100          ; word address of data EEPROM byte 0

; Shared RAM, reachable from every bank.
        cblock  0x70
        ticks                           ; 10 ms ticks left before a deadline
        rx_byte
        fr_hi                           ; word address of the frame
        fr_lo
        fr_n                            ; byte count of the frame
        fr_sum                          ; checksum of the frame
        words                           ; words of the frame left to store
        count
        cur_hi                          ; word address being stored
        cur_lo
        blk_hi                          ; block held in blkbuf
        blk_lo
        flags
        fptr                            ; next frame byte in frame_buf
        tgt_hi                          ; where the current word goes
        tgt_lo
        endc

F_HELD          equ     0               ; blkbuf holds the block blk_hi:blk_lo
F_CHANGED       equ     1               ; a word in blkbuf differs from flash
F_FAILED        equ     2               ; a read-back differed
F_OVERSIZED     equ     3               ; the frame is longer than frame_buf

blkbuf          equ     0x20            ; bank 0: 4 words, high byte first
frame_buf       equ     0xA0            ; bank 1: the frame's data bytes
FRAME_BUF_SIZE  equ     80

        if low BOOT_START != 0
        error   "BOOT_START must start a 256-word page"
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
; Reached also by running through erased user memory (0x3FFF executes as
; addlw), so it must not rely on PCLATH.
boot_entry:
        movlw   high boot_main
        movwf   PCLATH
        goto    boot_main

; A return sets all 13 PC bits from the stack, so this reaches user_vector
; with PCLATH 0, as after a reset.
clear_pclath:
        clrf    PCLATH
        return
        nop
        nop
start_user:
        call    clear_pclath
user_vector:                            ; the user's words 0-3
        dw      0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF
        dw      0x2804                  ; goto 0x0004, page 0 with PCLATH 0

        if (user_vector & 3) != 0
        error   "user_vector must start a write block"
        endif

;----------------------------------------------------------------------------
boot_main:
        clrf    STATUS
        clrf    flags
        call    serial_open
        movlw   WINDOW_TICKS
        movwf   ticks
search_wait:
        call    rx_byte_until_deadline
        btfss   STATUS, C
        goto    leave_for_user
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
        movf    rx_byte, W
        xorlw   BOOT_WRITE
        btfsc   STATUS, Z
        goto    write_frame
        movf    rx_byte, W
        xorlw   BOOT_END
        btfsc   STATUS, Z
        goto    end_command
        goto    command_loop            ; anything else is line noise

;----------------------------------------------------------------------------
; BOOT_END: write what is still held, answer, and start the user program.
end_command:
        call    block_flush
        movlw   BOOT_READY
        btfsc   flags, F_FAILED
        movlw   BOOT_REFUSED
        call    tx_byte
        btfsc   flags, F_FAILED
        goto    end_failed
leave_for_user:
        call    serial_close
        clrf    STATUS
        goto    start_user
end_failed:
        bcf     flags, F_FAILED
        goto    command_loop

;----------------------------------------------------------------------------
; Write frame: address high, address low, N, checksum, then N data bytes
; (words high byte first; an odd N ends in a filler byte).
write_frame:
        bcf     flags, F_OVERSIZED
        movlw   fr_hi                   ; fr_hi, fr_lo, fr_n, fr_sum
        movwf   fptr
        movlw   4
        call    receive_bytes
        btfss   STATUS, C
        goto    command_loop            ; broke off: drop it, answer nothing
        movlw   FRAME_BUF_SIZE + 1
        subwf   fr_n, W
        btfsc   STATUS, C
        bsf     flags, F_OVERSIZED
        movlw   frame_buf
        movwf   fptr
        movf    fr_n, W
        call    receive_bytes
        btfss   STATUS, C
        goto    command_loop
        btfsc   flags, F_OVERSIZED
        goto    answer_refused

        movf    fr_n, W                 ; the checksum covers the whole words
        andlw   0xFE
        movwf   count
        clrf    rx_byte
        movlw   frame_buf
        movwf   FSR
frame_sum:
        movf    count, f
        btfsc   STATUS, Z
        goto    frame_sum_done
        movf    INDF, W
        addwf   rx_byte, f
        incf    FSR, f
        decf    count, f
        goto    frame_sum
frame_sum_done:
        movf    rx_byte, W
        xorwf   fr_sum, W
        btfss   STATUS, Z
        goto    command_loop            ; corrupt: write nothing, answer nothing

        bcf     STATUS, C
        rrf     fr_n, W
        iorlw   0                       ; rrf leaves Z alone
        movwf   words
        btfsc   STATUS, Z
        goto    answer_frame            ; no whole word: nothing to store
        ; tgt_hi = high byte of the frame's last word address
        decf    words, W
        addwf   fr_lo, W
        movf    fr_hi, W
        btfsc   STATUS, C
        addlw   1
        movwf   tgt_hi
        movlw   high EEPROM_WORDS
        subwf   fr_hi, W
        btfsc   STATUS, C
        goto    check_eeprom_range
        movlw   high BOOT_START         ; program memory below the bootloader
        subwf   tgt_hi, W
        btfsc   STATUS, C
        goto    answer_refused
        goto    store_program

check_eeprom_range:                     ; first and last word in 0x2100-0x21FF
        movf    fr_hi, W
        xorlw   high EEPROM_WORDS
        btfss   STATUS, Z
        goto    answer_refused
        movf    tgt_hi, W
        xorlw   high EEPROM_WORDS
        btfss   STATUS, Z
        goto    answer_refused
        goto    store_eeprom

; Receives W bytes into fptr onwards; while F_OVERSIZED they are only counted.
; C clear: the frame broke off.
receive_bytes:
        movwf   count
receive_next:
        bsf     STATUS, C
        movf    count, f
        btfsc   STATUS, Z
        return
        call    rx_frame_byte
        btfss   STATUS, C
        return
        decf    count, f
        btfsc   flags, F_OVERSIZED
        goto    receive_next
        movf    fptr, W
        movwf   FSR
        movf    rx_byte, W
        movwf   INDF
        incf    fptr, f
        goto    receive_next

;----------------------------------------------------------------------------
store_program:
        movf    fr_hi, W
        movwf   cur_hi
        movf    fr_lo, W
        movwf   cur_lo
        movlw   frame_buf
        movwf   fptr
store_program_word:
        movf    cur_hi, W
        movwf   tgt_hi
        movf    cur_lo, W
        movwf   tgt_lo
        movf    cur_hi, f
        btfss   STATUS, Z
        goto    target_known
        movf    cur_lo, W
        andlw   0xFC
        btfss   STATUS, Z
        goto    target_known
        movlw   low user_vector         ; words 0-3 go to user_vector
        iorwf   tgt_lo, f
        movlw   high user_vector
        movwf   tgt_hi
target_known:
        btfss   flags, F_HELD
        goto    take_block
        movf    tgt_hi, W
        xorwf   blk_hi, W
        btfss   STATUS, Z
        goto    change_block
        movf    tgt_lo, W
        andlw   0xFC
        xorwf   blk_lo, W
        btfsc   STATUS, Z
        goto    put_word
change_block:
        call    block_flush
take_block:
        movf    tgt_hi, W
        movwf   blk_hi
        movf    tgt_lo, W
        andlw   0xFC
        movwf   blk_lo
        call    block_load
put_word:
        movf    tgt_lo, W               ; tgt_lo := address of the word in blkbuf
        andlw   3
        movwf   tgt_lo
        bcf     STATUS, C
        rlf     tgt_lo, W
        addlw   blkbuf
        movwf   tgt_lo
        call    copy_frame_byte
        call    copy_frame_byte
        incf    cur_lo, f
        btfsc   STATUS, Z
        incf    cur_hi, f
        decfsz  words, f
        goto    store_program_word
        goto    answer_frame

; Moves the frame byte at fptr to blkbuf at tgt_lo, noting a change.
copy_frame_byte:
        movf    fptr, W
        movwf   FSR
        movf    INDF, W
        movwf   rx_byte
        incf    fptr, f
        movf    tgt_lo, W
        movwf   FSR
        movf    rx_byte, W
        xorwf   INDF, W
        btfss   STATUS, Z
        bsf     flags, F_CHANGED
        movf    rx_byte, W
        movwf   INDF
        incf    tgt_lo, f
        return

;----------------------------------------------------------------------------
; Data EEPROM: the low byte of each word is the byte at 0x2100 + i.
store_eeprom:
        movf    fr_lo, W
        movwf   cur_lo
        movlw   frame_buf + 1
        movwf   fptr
store_eeprom_word:
        movf    fptr, W
        movwf   FSR
        movf    INDF, W
        movwf   rx_byte
        incf    fptr, f
        incf    fptr, f
        call    eeprom_store
        incf    cur_lo, f
        decfsz  words, f
        goto    store_eeprom_word

;----------------------------------------------------------------------------
answer_frame:
        btfsc   flags, F_FAILED
        goto    answer_refused
        movlw   BOOT_WRITTEN
        call    tx_byte
        movlw   BOOT_READY
        call    tx_byte
        goto    command_loop
answer_refused:
        bcf     flags, F_FAILED
        movlw   BOOT_WRITTEN
        call    tx_byte
        movlw   BOOT_REFUSED
        call    tx_byte
        goto    command_loop

;----------------------------------------------------------------------------
        #include "serial_link.inc"
        #include "memory_writes.inc"

        if $ > 0x2000
        error   "bootloader does not fit below 0x2000"
        endif

        end
