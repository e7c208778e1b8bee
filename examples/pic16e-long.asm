; The cosine table on a PIC16F1825, an enhanced mid-range part, read by
; the long form of its core: a 16-bit row number, PCLATH set to the high
; part of the row's full address, and "callw", which calls the address
; that PCLATH and W make.
;
; The routine adds the row number to the table's address with addwfc,
; writes the high part to PCLATH and calls the row with the low part in
; W: a table may lie anywhere and cross every 256-word boundary and
; 2K-word code page that it meets. It gives PCLATH back as the caller left
; it, so the caller's own goto and call stay in its code page.
;
; It works on every enhanced mid-range part (PIC16F1xxx, PIC12F1xxx):
; change the processor in the "list" and "#include" lines and the
; configuration words, and give the routine's three bytes a place in the
; part's RAM. The table may take the part's program memory up to its end,
; as gpasm knows it for the part named in "list", or up to TAB_CODE_END
; when the program sets it.
;
; The program plays the whole table once on PORTC, the value's top six
; bits on its six pins (a 6-bit DAC there draws half a cosine wave), then
; stays at "done". A table of N rows takes N words of
; program memory, and the routine 15 more. The PIC16F1825 has 8192 words,
; and here the table starts at 0x024, so it may have up to 8156 rows.
;
;   tabrix        (answer TABLA.INC and the number of steps)
;   gpasm pic16e-long.asm
;
; The routine is the text between the two lines "; ---- routine begins"
; and "; ---- routine ends".

        list    p=16f1825
        #include <p16f1825.inc>
        errorlevel -302         ; TRISC and LATC: banksel sees to it
        __config _CONFIG1, _FOSC_INTOSC & _WDTE_OFF & _PWRTE_ON
        __config _CONFIG2, _LVP_OFF

        cblock  __COMMON_RAM_START ; RAM that every bank sees
        tab_row_l               ; read_row's three bytes
        tab_row_h
        tab_pclath
        endc

        org     0
        banksel TRISC
        clrf    TRISC           ; PORTC drives the DAC
        banksel LATC
        clrf    tab_row_l       ; read_row leaves the row as it is
        clrf    tab_row_h
play
        call    read_row        ; W: the value of row tab_row_h:tab_row_l
        lsrf    WREG,f
        lsrf    WREG,f          ; its top six bits
        movwf   LATC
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
        movlw   LOW cos_table
        addwf   tab_row_l,w     ; the carry of the low bytes
        movlw   cos_table >> 8
        addwfc  tab_row_h,w
        movwf   PCLATH          ; the high part of the row's address,
        movlw   LOW cos_table
        addwf   tab_row_l,w     ; its low part,
        callw                   ; and the row's retlw returns here
        xorwf   tab_pclath,f    ; W and tab_pclath change places,
        xorwf   tab_pclath,w
        movwf   PCLATH          ; PCLATH as the caller left it,
        xorwf   tab_pclath,w    ; and the row's value in W again
        return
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
