; The cosine table on a PIC16F877A, read by the long form: a 16-bit row
; number, and a jump by "movwf PCL" with PCLATH set to the high part of the
; row's full address.
;
; A jump by "addwf PCL,f" reaches only the 256-word block that PCL
; addresses. This form computes the row's address, the table's address
; plus the row number with the carry, and writes its high part to PCLATH
; before its low part to PCL, so a table may lie anywhere and cross every
; 256-word boundary and 2K-word code page that it meets. The routine gives
; PCLATH back as the caller left it, so the caller's own goto and call
; stay in its code page.
;
; It works on every classic mid-range part (PIC16F84A, PIC12F675,
; PIC16F628A, ...): change the processor in the "list" and "#include"
; lines and the configuration word, and give the routine's three bytes a
; place in the part's RAM. The table may take the part's program memory
; up to its end, as gpasm knows it for the part named in "list" (on a part
; with an OSCCAL register, not its last word, which holds the oscillator
; calibration), or up to TAB_CODE_END when the program sets it.
;
; The program plays the whole table once on PORTB (an 8-bit DAC there
; draws half a cosine wave), then stays at "done". A table of N rows takes
; N words of program memory, and the routine 18 more. The PIC16F877A
; has 8192 words; here the table starts at 0x027, so it
; may have up to 8153 rows.
;
;   tabrix        (answer TABLA.INC and the number of steps)
;   gpasm pic16-long.asm
;
; The routine is the text between the two lines "; ---- routine begins"
; and "; ---- routine ends".

        list    p=16f877a
        #include <p16f877a.inc>
        errorlevel -302         ; TRISB is in bank 1: banksel sees to it
        __config _CP_OFF & _WDT_OFF & _HS_OSC & _PWRTE_ON & _LVP_OFF

        cblock  __COMMON_RAM_START ; RAM that every bank sees
        tab_row_l               ; read_row's three bytes
        tab_row_h
        tab_pclath
        endc

        org     0
        banksel TRISB
        clrf    TRISB           ; PORTB drives the DAC
        banksel PORTB
        clrf    tab_row_l       ; read_row leaves the row as it is
        clrf    tab_row_h
play
        call    read_row        ; W: the value of row tab_row_h:tab_row_l
        movwf   PORTB
        incf    tab_row_l,f
        btfsc   STATUS,Z
        incf    tab_row_h,f
        movlw   LOW ROWS
        xorwf   tab_row_l,w
        btfss   STATUS,Z
        goto    play
        movlw   HIGH ROWS
        xorwf   tab_row_h,w
        btfss   STATUS,Z
        goto    play
done
        goto    done

; ---- routine begins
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
; ---- routine ends

        if ROWS == 0
        error   "the table has no rows"
        endif
        end
