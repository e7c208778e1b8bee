; The cosine table on a PIC18F452, read by a computed jump. Each "Retlw"
; row is one instruction of two bytes, so row k lies at the table's
; address plus 2k. The routine writes the upper and the high byte of that
; address to PCLATU and PCLATH, then its low byte to PCL, which loads all
; three into the program counter: the table may lie anywhere in program
; memory and cross any 256-byte boundary.
;
; The program plays the whole table once on PORTB (an 8-bit DAC there
; draws half a cosine wave), then stays at "done". A table of N rows takes
; 2N bytes of program memory; the PIC18F452 has 32768, and here the table
; starts at 0x0040, so it may have up to 16352 rows.
;
;   tabrix        (answer TABLA.INC and the number of steps)
;   gpasm pic18.asm
;
; The routine is the text between the two lines "; ---- routine begins"
; and "; ---- routine ends".

        list    p=18f452
        #include <p18f452.inc>
        config  OSC = HS, WDT = OFF, LVP = OFF

        org     0
        clrf    TRISB           ; PORTB drives the DAC
        clrf    tab_row_l       ; read_row leaves the row as it is
        clrf    tab_row_h
play
        rcall   read_row        ; W: the value of row tab_row_h:tab_row_l
        movwf   LATB
        infsnz  tab_row_l,f
        incf    tab_row_h,f
        movlw   LOW ROWS
        cpfseq  tab_row_l
        bra     play
        movlw   HIGH ROWS
        cpfseq  tab_row_h
        bra     play
done
        bra     done

; ---- routine begins
; read_row: tab_row_h:tab_row_l = a row of the table (0 to ROWS - 1);
; returns its value in W. The row comes back unchanged.
        cblock  0x00            ; access RAM: any bank may call
        tab_row_l
        tab_row_h
        tab_addr_l
        tab_addr_h
        tab_addr_u
        endc
read_row
        bcf     STATUS,C
        rlcf    tab_row_l,w     ; the offset: twice the row
        movwf   tab_addr_l
        rlcf    tab_row_h,w
        movwf   tab_addr_h
        clrf    tab_addr_u
        rlcf    tab_addr_u,f
        movlw   LOW cos_table   ; plus the table's address
        addwf   tab_addr_l,f
        movlw   HIGH cos_table
        addwfc  tab_addr_h,f
        movlw   UPPER cos_table
        addwfc  tab_addr_u,w
        movwf   PCLATU          ; the upper and high parts first,
        movf    tab_addr_h,w
        movwf   PCLATH
        movf    tab_addr_l,w
        movwf   PCL             ; then the jump to the row
cos_table
        #include "TABLA.INC"
cos_table_end
ROWS    equ     (cos_table_end - cos_table) / 2
        if cos_table_end > 0x8000
        error   "the table does not fit in the 32768 bytes of program memory"
        endif
; ---- routine ends

        if ROWS == 0
        error   "the table has no rows"
        endif
        end
