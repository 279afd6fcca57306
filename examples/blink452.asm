; Blinks a LED on RB0 of an 18F452 (4 MHz crystal). Holds code, configuration bytes,
; ID locations and data EEPROM bytes.
        list    p=18f452
        include <p18f452.inc>

        config  OSC = XT, OSCS = OFF, PWRT = ON, BOR = ON, BORV = 27, WDT = OFF
        config  CCP2MUX = ON, STVR = ON, LVP = OFF, DEBUG = OFF
        config  CP0 = OFF, CP1 = OFF, CP2 = OFF, CP3 = OFF, CPB = OFF, CPD = OFF
        config  WRT0 = OFF, WRT1 = OFF, WRT2 = OFF, WRT3 = OFF, WRTB = OFF, WRTC = OFF, WRTD = OFF
        config  EBTR0 = OFF, EBTR1 = OFF, EBTR2 = OFF, EBTR3 = OFF, EBTRB = OFF

count1  equ     0x00
count2  equ     0x01

        org     0x200000
        db      0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08

        org     0
start   bcf     TRISB, 0, ACCESS
loop    bsf     LATB, 0, ACCESS
        rcall   wait
        bcf     LATB, 0, ACCESS
        rcall   wait
        bra     loop

wait    setf    count2, ACCESS
outer   setf    count1, ACCESS
inner   decfsz  count1, f, ACCESS
        bra     inner
        decfsz  count2, f, ACCESS
        bra     outer
        return

        org     0xF00000
        de      "blink", 0
        end
