; A small program for an enhanced mid-range PIC16 as a user writes it, for
; the tests of a run with such a chip named: gpasm writes its ID words,
; configuration words and EEPROM bytes above 64 KiB, behind extended linear
; address records. With BEYOND_2K it also has words above the 2K words of
; the smaller chips.
        #include <p16f1825.inc>

        __config _CONFIG1, _FOSC_INTOSC & _WDTE_OFF & _PWRTE_ON & _MCLRE_ON & _CP_OFF & _CPD_OFF & _BOREN_ON & _CLKOUTEN_OFF & _IESO_OFF & _FCMEN_OFF
        __config _CONFIG2, _WRT_OFF & _PLLEN_OFF & _STVREN_ON & _BORV_HI & _LVP_OFF
        __idlocs 0x1234

        org     0
        goto    start
        org     4
        retfie
start:
        banksel TRISC
        clrf    TRISC
        banksel LATC
        movlw   0x55
        movwf   LATC
        goto    $

        ifdef BEYOND_2K
        org     0x0900
        dw      0x0123, 0x0456
        endif

        org     0xF000
        de      0x11, 0x22, 0x33, 0x44
        end
