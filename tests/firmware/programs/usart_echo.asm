; Probe of the simulated USART at one crystal and rate: sets the USART up
; exactly as the bootloader does (clock_settings.inc decides the generator
; and its divisor), waits for a first byte (the host is at the rate then),
; sends a known run of bytes, then takes bytes as they come, back to back as
; a write frame's, and sends them back, with 0xEE in front of a byte that
; came with a framing error: after 16 bytes, or after a pause of 65536 polls
; (about 65 ms at 20 MHz). It sends nothing while it receives, so what it
; sends back is what the receiver made of the bytes alone. Built for any chip the bootloader supports:
;
;   gpasm -n -p p16f887 -I firmware -D XTAL=20000000 -D BAUD=115200 usart_echo.asm
;
; WIDE_DIVISOR=D (16F88x) sets the 16-bit generator to divisor D instead
; (SPBRG D - 1, BRG16 and BRGH), whatever clock_settings.inc chose.

        #include "chip_settings.inc"
        errorlevel -302
        radix   dec

#ifndef BAUD
#define BAUD 19200
#endif
#ifndef XTAL
#define XTAL 20000000
#endif
        #include "clock_settings.inc"
#ifdef WIDE_DIVISOR
USE_BRG16       set     1
TXSTA_BRGH      set     1 << BRGH
PROBE_SPBRG     equ     WIDE_DIVISOR - 1
#else
PROBE_SPBRG     equ     SPBRG_VALUE
#endif

        if CHIP_FAMILY == FAMILY_88X
        __config _CONFIG1, _HS_OSC & _WDT_OFF & _PWRTE_OFF & _BOR_OFF & _LVP_OFF & _CP_OFF
        __config _CONFIG2, _WRT_OFF
        else
        __config _HS_OSC & _WDT_OFF & _PWRTE_OFF & _BOREN_OFF & _LVP_OFF & _CP_OFF
        endif

buf             equ     0x20            ; 0x20-0x3F: 16 bytes and their marks
        cblock  0x40
        count                           ; bytes still to take
        wait_lo
        wait_hi
        buf_end
        endc

        org     0x0000
        goto    main

        org     0x0004
        retfie

main:
        bsf     PORTC, 6
        bsf     STATUS, RP0
        bcf     TRISC, 6
        if USE_BRG16
        bsf     STATUS, RP1
        bsf     BAUDCTL, BRG16
        bcf     STATUS, RP1
        endif
        movlw   PROBE_SPBRG
        movwf   SPBRG
        movlw   (1 << TXEN) | TXSTA_BRGH
        movwf   TXSTA
        bcf     STATUS, RP0
        movlw   (1 << SPEN) | (1 << CREN)
        movwf   RCSTA

go:
        btfss   PIR1, RCIF
        goto    go
        movf    RCREG, W                ; whatever it is
        movlw   0x55                    ; the known run
        call    send
        movlw   0x00
        call    send
        movlw   0xFF
        call    send
        movlw   0x0F
        call    send
        movlw   0xF0
        call    send
        movlw   0xA5
        call    send

echo:
        movlw   buf
        movwf   FSR
        movlw   16
        movwf   count
rx_wait:
        clrf    wait_lo
        clrf    wait_hi
rx_poll:
        btfsc   PIR1, RCIF
        goto    rx_take
        decfsz  wait_lo, f
        goto    rx_poll
        decfsz  wait_hi, f
        goto    rx_poll
        movf    FSR, W                  ; a pause: send what came, if anything
        xorlw   buf
        btfsc   STATUS, Z
        goto    rx_wait
        goto    send_back
rx_take:
        btfsc   RCSTA, OERR
        bcf     RCSTA, CREN
        bsf     RCSTA, CREN
        btfss   RCSTA, FERR             ; FERR belongs to the byte on top
        goto    rx_store
        movlw   0xEE
        movwf   INDF
        incf    FSR, f
rx_store:
        movf    RCREG, W
        movwf   INDF
        incf    FSR, f
        decfsz  count, f
        goto    rx_wait
send_back:
        movf    FSR, W
        movwf   buf_end
        movlw   buf
        movwf   FSR
send_next:
        movf    INDF, W
        call    send
        incf    FSR, f
        movf    FSR, W
        xorwf   buf_end, W
        btfss   STATUS, Z
        goto    send_next
        goto    echo

send:
        btfss   PIR1, TXIF
        goto    send
        movwf   TXREG
        return

        end
