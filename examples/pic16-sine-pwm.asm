; A sine wave on a PIC16F877A's PWM, from the half period of the table.
;
; The table holds the cosine from 0 to pi: rows 0 to ROWS - 1 fall from
; 255 to 0. The player below makes a whole period of it, one step a
; call: rows 0 up to ROWS - 1, then ROWS - 2 down to 1, and again, 2 *
; ROWS - 2 steps in all, without a byte more of table. Started at row 0
; it plays the cosine; started a quarter period later, at the middle row
; going down, the sine (exactly for an odd number of rows, whose middle
; row is 0x80; half a step early for an even one).
;
; Timer2 ends a PWM period every 256 instruction cycles (PR2 = 0xFF) and
; raises its interrupt; the interrupt writes the next step to CCPR1L, the
; high eight bits of CCP1's duty cycle, so RC2 carries the sine as a
; pulse width, one step a PWM period. The interrupt keeps W, STATUS and
; PCLATH and gives them back: the main loop lies in the second code page
; and runs on only because its PCLATH comes back as it was.
;
; The player reads the table through the long form (pic16-long.asm,
; here as it is there), so a table may have any number of rows that fits.
; It is the text between the two lines "; ---- routine begins" and
; "; ---- routine ends".
;
;   tabrix        (answer TABLA.INC and the number of steps)
;   gpasm pic16-sine-pwm.asm

        list    p=16f877a
        #include <p16f877a.inc>
        errorlevel -302         ; PR2, TRISC and PIE1: banksel sees to them
        __config _CP_OFF & _WDT_OFF & _HS_OSC & _PWRTE_ON & _LVP_OFF

        cblock  __COMMON_RAM_START ; RAM that every bank sees
        isr_w                   ; the interrupted code's W, STATUS, PCLATH
        isr_status
        isr_pclath
        tab_row_l               ; read_row's three bytes
        tab_row_h
        tab_pclath
        wave_down               ; the player's two
        wave_value
        endc

        org     0
        pagesel start
        goto    start

        org     4               ; the interrupt: Timer2 matched PR2
        movwf   isr_w
        swapf   STATUS,w        ; swapf leaves STATUS as it is
        clrf    STATUS          ; bank 0
        movwf   isr_status
        movf    PCLATH,w
        movwf   isr_pclath
        pagesel wave_step
        call    wave_step       ; W: the wave's next step
        movwf   CCPR1L          ; its duty cycle
        bcf     PIR1,TMR2IF
        movf    isr_pclath,w
        movwf   PCLATH
        swapf   isr_status,w
        movwf   STATUS
        swapf   isr_w,f
        swapf   isr_w,w         ; W back, STATUS untouched
        retfie

start
        pagesel wave_sine
        call    wave_sine       ; the sine: from the middle row, going down
        banksel PR2
        movlw   0xFF
        movwf   PR2             ; a PWM period of 256 instruction cycles
        bcf     TRISC,2         ; CCP1's pin, RC2, an output
        bsf     PIE1,TMR2IE
        banksel CCP1CON
        movlw   b'00001100'
        movwf   CCP1CON         ; CCP1 in PWM mode
        movlw   b'00000100'
        movwf   T2CON           ; Timer2 on, prescaler and postscaler 1:1
        bsf     INTCON,PEIE
        bsf     INTCON,GIE
        pagesel main
        goto    main

; ---- routine begins
; The whole wave, one step a call: wave_step returns in W the value of
; the wave's step and moves to the next, rows 0 up to ROWS - 1 and back
; down to 1, and again. wave_cosine starts it at row 0 (the cosine);
; wave_sine a quarter period later, at the middle row going down (the
; sine). Needs read_row's long form and its three bytes, and two more
; bytes of RAM, wave_down and wave_value, in the bank selected at the
; call (or in RAM that every bank sees). A timer's interrupt may call
; wave_step once the wave is started, if nothing else calls read_row.
wave_cosine
        clrf    tab_row_l
        clrf    tab_row_h
        clrf    wave_down       ; going up
        return
wave_sine
        movlw   LOW ((ROWS - 1) / 2)
        movwf   tab_row_l
        movlw   HIGH ((ROWS - 1) / 2)
        movwf   tab_row_h
        movlw   1
        movwf   wave_down       ; going down
        return
wave_step
        call    read_row        ; W: the value of this step
        movwf   wave_value
        btfsc   wave_down,0
        goto    wave_step_down
        movlw   LOW (ROWS - 1)  ; going up: at the last row, turn
        xorwf   tab_row_l,w
        btfss   STATUS,Z
        goto    wave_step_up
        movlw   HIGH (ROWS - 1)
        xorwf   tab_row_h,w
        btfss   STATUS,Z
        goto    wave_step_up
        bsf     wave_down,0
wave_step_back
        movf    tab_row_l,f     ; one row back
        btfsc   STATUS,Z
        decf    tab_row_h,f
        decf    tab_row_l,f
        goto    wave_step_done
wave_step_down
        movf    tab_row_l,w     ; going down: at row 0, turn
        iorwf   tab_row_h,w
        btfss   STATUS,Z
        goto    wave_step_back
        bcf     wave_down,0
wave_step_up
        incf    tab_row_l,f     ; one row on
        btfsc   STATUS,Z
        incf    tab_row_h,f
wave_step_done
        movf    wave_value,w
        return
; ---- routine ends

; read_row: tab_row_h:tab_row_l = a row of the table (0 to ROWS - 1);
; returns its value in W. PCLATH and the row come back unchanged. Needs
; tab_row_l, tab_row_h and tab_pclath, three bytes of RAM in the bank
; selected at the call (or in RAM that every bank sees).
read_row
        movf    PCLATH,w
        movwf   tab_pclath
        call    tab_jump        ; the row's retlw returns here
        xorwf   tab_pclath,f    ; W and tab_pclath change places,
        xorwf   tab_pclath,w
        movwf   PCLATH          ; PCLATH as the caller left it,
        xorwf   tab_pclath,w    ; and the row's value in W again
        return
tab_jump
        movlw   LOW cos_table
        addwf   tab_row_l,w     ; the carry of the low bytes
        movlw   HIGH cos_table
        btfsc   STATUS,C
        addlw   1
        addwf   tab_row_h,w
        movwf   PCLATH          ; the high part first,
        movlw   LOW cos_table
        addwf   tab_row_l,w
        movwf   PCL             ; then the jump to the row
cos_table
        #include "TABLA.INC"
cos_table_end   equ     $
ROWS    equ     cos_table_end - cos_table
        ifdef   TAB_CODE_END    ; the caller's own end of the table's room
tab_code_end    set     TAB_CODE_END
        else
        ifndef  __CODE_END
        error   "the part's program memory is unknown: set TAB_CODE_END"
        endif
tab_code_end    set     __CODE_END + 1
        ifdef   OSCCAL          ; the last word calibrates the oscillator
tab_code_end    set     __CODE_END
        endif
        endif
        if cos_table_end > tab_code_end
        error   "the table does not fit in program memory"
        endif

        org     0x800           ; the main loop, in the second code page
main
        goto    main            ; the wave plays from the interrupt

        if ROWS == 0
        error   "the table has no rows"
        endif
        end
