; Korvane example: blinks an LED on RB0 of a PIC16F877A at 20 MHz and keeps
; a few bytes in the data EEPROM. Assemble with: gpasm blink.asm
        list    p=16f877a
        #include <p16f877a.inc>

        __config _HS_OSC & _WDT_OFF & _PWRTE_ON & _BODEN_ON & _LVP_OFF & _CP_OFF

count1  equ     0x20
count2  equ     0x21
count3  equ     0x22

        org     0x0000
        nop                     ; room for a bootloader's jump
        goto    start

        org     0x0004
        retfie

start:
        banksel TRISB
        bcf     TRISB, 0        ; RB0 drives the LED
        banksel PORTB
        clrf    PORTB
loop:
        movlw   0x01
        xorwf   PORTB, f        ; toggle the LED
        call    delay
        goto    loop

; About a quarter second at 20 MHz.
delay:
        movlw   d'7'
        movwf   count3
d3:     clrf    count2
d2:     clrf    count1
d1:     decfsz  count1, f
        goto    d1
        decfsz  count2, f
        goto    d2
        decfsz  count3, f
        goto    d3
        return

        org     0x2100          ; data EEPROM
        de      "Korvane", 0x00, 0x12, 0x34

        end
