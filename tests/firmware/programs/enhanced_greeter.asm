; Test program for the enhanced mid-range chips, loaded through their
; bootloader and written as a user writes one: from its reset it sets the
; oscillator, the pins and the EUSART up bit by bit, turns interrupts on
; (the receive interrupt keeps the last byte that came), and sends GREETING,
; data EEPROM byte 0 (0 on a chip without one) and the last byte received,
; again and again. A '!' received (0x21) makes it jump to 0 from inside its
; interrupt routine, as a program's soft reset into the bootloader does:
; with 14 return addresses on the 16-level stack (the interrupt's and 13
; calls), interrupts enabled in INTCON but for GIE, the EUSART on. Built with the bootloader's settings for the same clock
; and rate (firmware/enhanced on the include path):
;
;   gpasm -n -p p16f1825 -I firmware/enhanced -I firmware -D INTOSC=16000000 -D BAUD=19200 enhanced_greeter.asm

        #include "chip_settings.inc"
        #include "clock_settings.inc"
        errorlevel -302

#ifndef GREETING
#define GREETING 0x4B
#endif
#ifndef EEPROM_BYTE0
#define EEPROM_BYTE0 0x5A
#endif

        ; Unlike the bootloader's own configuration words, which must win.
        __config _CONFIG1, _FOSC_INTOSC & _WDTE_OFF & _MCLRE_OFF & _BOREN_OFF
        __config _CONFIG2, _LVP_ON

        cblock  0x20
        delay_lo
        delay_hi
        last_rx
        depth
        endc

        org     0x0000
        goto    main

        org     0x0004                  ; the receive interrupt
        movlb   3
        movf    U_RCREG, W
        movlb   0
        movwf   last_rx
        xorlw   0x21
        btfss   STATUS, Z
        retfie
        movlw   D'14'
        movwf   depth
soft_reset:                             ; 13 calls that never return
        decfsz  depth, f
        call    soft_reset
        movlp   0
        goto    0x0000

main:
        movlb   0
        clrf    last_rx
        if USE_INTOSC
        movlb   1                       ; the clock the bootloader was built for
        bsf     OSCCON, IRCF3
        bsf     OSCCON, IRCF2
        bsf     OSCCON, IRCF1
        if USE_PLL
        bcf     OSCCON, IRCF0           ; 8 MHz, the PLL from the configuration
        else
        bsf     OSCCON, IRCF0
        bsf     OSCCON, SCS1
        endif
        endif
        movlb   2
        bsf     PIN_LAT, TX_BIT
        movlb   1
        bcf     PIN_TRIS, TX_BIT
        bsf     PIN_TRIS, RX_BIT
        movlb   3
        if ANSEL_BITS
        movlw   ~ANSEL_BITS
        andwf   PIN_ANSEL, f
        endif
        ifdef   PPS_TX_REG
        movlb   0x1D
        movlw   PPS_TX_CODE
        movwf   PPS_TX_REG
        movlb   3
        endif
        if USE_BRG16
        bsf     U_BAUDCON, BRG16
        endif
        if TXSTA_BRGH
        bsf     U_TXSTA, BRGH
        endif
        movlw   SPBRG_VALUE
        movwf   U_SPBRGL
        bsf     U_TXSTA, TXEN
        bsf     U_RCSTA, CREN
        bsf     U_RCSTA, SPEN
        movlb   1
        bsf     PIE1, RCIE
        bsf     INTCON, PEIE
        bsf     INTCON, GIE
        movlb   0
greet:
        movlw   GREETING
        call    send
        call    eeprom_byte0
        call    send
        movf    last_rx, W
        call    send
        call    pause
        goto    greet

send:
        movlb   0
send_wait:
        btfss   PIR1, TXIF
        goto    send_wait
        movlb   3
        movwf   U_TXREG
        movlb   0
        return

eeprom_byte0:
        if EEPROM_BYTES
        movlb   3
        clrf    NV_ADRL
        clrf    NV_CON1                 ; the data EEPROM
        bsf     NV_CON1, NV_RD
        movf    NV_DATL, W
        movlb   0
        else
        movlw   0
        endif
        return

pause:                                  ; some 10 ms
        clrf    delay_lo
        movlw   CLOCK / 1000000 / 4 * 10 + 1
        movwf   delay_hi
pause_loop:
        decfsz  delay_lo, f
        goto    pause_loop
        decfsz  delay_hi, f
        goto    pause_loop
        return

        if EEPROM_BYTES
        org     0xF000
        de      EEPROM_BYTE0
        endif
        end
