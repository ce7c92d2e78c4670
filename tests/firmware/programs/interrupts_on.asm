; Test program that restarts itself with a jump to 0 while its interrupts
; are on (a "soft reset"): timer 0 interrupts it every 256 * 256 cycles
; (13 ms at 20 MHz) and its interrupt routine counts in isr_runs. The first
; start turns the timer interrupt on, waits for one interrupt, and jumps to
; 0 with GIE set and the timer running. The start after that (the
; bootloader's window over) turns interrupts off and sends 'I' and the
; number of interrupts taken since the jump, again and again, at BAUD.
;
;   gpasm -n -p p16f887 -I firmware -D XTAL=20000000 -D BAUD=19200 interrupts_on.asm

        #include "chip_settings.inc"
        errorlevel -302
        radix   dec

#ifndef BAUD
#define BAUD 19200
#endif
#ifndef XTAL
#define XTAL 20000000
#endif
        #include "clock_settings.inc"   ; the rate generator as the bootloader sets it

w_temp          equ     0x7F            ; the same byte, or one of its own, in every bank
        cblock  0xA0                    ; bank 1: the bootloader uses none of it
        marker
        isr_runs
        status_temp
        runs_seen
        delay_lo
        delay_hi
        endc
MARKER          equ     0x5A

        org     0x0000
        goto    main

        org     0x0004                  ; no jumps: PCLATH is whatever was interrupted
        movwf   w_temp
        swapf   STATUS, W
        clrf    STATUS
        bsf     STATUS, RP0
        movwf   status_temp
        incf    isr_runs, f
        bcf     INTCON, T0IF
        swapf   status_temp, W
        movwf   STATUS
        swapf   w_temp, f
        swapf   w_temp, W
        retfie

main:
        bsf     STATUS, RP0
        movlw   MARKER
        xorwf   marker, W
        btfsc   STATUS, Z
        goto    report
        movlw   MARKER
        movwf   marker
        clrf    isr_runs
        movlw   b'11010111'             ; timer 0 on the instruction clock, prescaler 1:256
        movwf   OPTION_REG
        bcf     STATUS, RP0
        clrf    TMR0
        bcf     INTCON, T0IF
        bsf     INTCON, T0IE
        bsf     INTCON, GIE
wait_interrupt:                         ; the source is live
        bsf     STATUS, RP0
        movf    isr_runs, W
        bcf     STATUS, RP0
        btfsc   STATUS, Z
        goto    wait_interrupt
        clrf    TMR0                    ; the next interrupt is 13 ms away
        bsf     STATUS, RP0
        clrf    isr_runs
        bcf     STATUS, RP0
        goto    0x0000                  ; GIE and T0IE still set

report:                                 ; bank 1
        movf    isr_runs, W
        movwf   runs_seen
        bcf     INTCON, GIE
        bcf     STATUS, RP0
        #include "usart_on.inc"
report_again:
        movlw   'I'
        call    send
        bsf     STATUS, RP0
        movf    runs_seen, W
        bcf     STATUS, RP0
        call    send
        call    pause
        goto    report_again

        #include "send_and_pause.inc"

        end
