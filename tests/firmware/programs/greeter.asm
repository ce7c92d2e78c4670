; Test program loaded through the bootloader: sends GREETING and data EEPROM
; bytes 0 and 1 over the USART, again and again, so a test can tell that it
; runs and that the EEPROM data arrived. Built for any chip the bootloader
; supports (the firmware folder must be on the include path):
;
;   gpasm -n -p p16f887 -I firmware -D GREETING=0x4B -D XTAL=20000000 -D BAUD=19200 greeter.asm

        #include "chip_settings.inc"
        errorlevel -302
        radix   dec

#ifndef GREETING
#define GREETING 0x4B
#endif
#ifndef BAUD
#define BAUD 19200
#endif
#ifndef EEPROM_BYTE0
#define EEPROM_BYTE0 0x5A
#endif
#ifndef XTAL
#define XTAL 20000000
#endif
        #include "clock_settings.inc"   ; the rate generator as the bootloader sets it

        ; Differs from the bootloader's own configuration words, which must win.
        if CHIP_FAMILY == FAMILY_88X
        __config _CONFIG1, _HS_OSC & _WDT_OFF & _PWRTE_OFF & _BOR_OFF & _LVP_OFF & _CP_OFF
        __config _CONFIG2, _WRT_HALF
        else
        __config _HS_OSC & _WDT_OFF & _PWRTE_OFF & _BOREN_OFF & _LVP_OFF & _CP_OFF
        endif
; A second code page where the chip has one.
        if PROGRAM_WORDS > 0x800
FAR_CODE        equ     0x0800
        else
FAR_CODE        equ     0x0400
        endif

        cblock  0x20
        delay_lo
        delay_hi
        endc

        org     0x0000                  ; a plain goto that relies on PCLATH 0
        goto    main

        org     0x0004
        retfie

main:
        movlw   high far_setup          ; the code continues in another page
        movwf   PCLATH
        call    far_setup
        clrf    PCLATH
greet:
        movlw   GREETING
        call    send
        movlw   0
        call    eeprom_read
        call    send
        movlw   1
        call    eeprom_read
        call    send
        call    pause
        goto    greet

send:
        btfss   PIR1, TXIF
        goto    send
        movwf   TXREG
        return

eeprom_read:
        bsf     STATUS, RP1
        movwf   EEADR
        bsf     STATUS, RP0
        bcf     EECON1, EEPGD
        bsf     EECON1, RD
        bcf     STATUS, RP0
        movf    EEDATA, W
        bcf     STATUS, RP1
        return

pause:                                  ; about 50 ms at 20 MHz, 250 ms at 4 MHz
        movlw   250
        movwf   delay_hi
pause_outer:
        clrf    delay_lo
pause_inner:
        decfsz  delay_lo, f
        goto    pause_inner
        decfsz  delay_hi, f
        goto    pause_outer
        return

        org     FAR_CODE
far_setup:
        #include "usart_on.inc"
        return

        org     BOOT_START - 8          ; the last words below the bootloader
        dw      0x0123, 0x0456, 0x0789, 0x0ABC, 0x0DEF, 0x0111, 0x0222, 0x0333

        org     0x2100
        de      EEPROM_BYTE0, GREETING, 0x00, 0xFF, 0x11

        end
