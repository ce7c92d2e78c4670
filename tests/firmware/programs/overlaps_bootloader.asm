; A program whose last words fall on the bootloader: the run must fail
; without touching it.
        #include "chip_settings.inc"

        org     0x0000
        goto    0x0010
        org     BOOT_START - 4
        dw      0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008
        end
