# The cosine table made by a firmware's own build. Include this file in the
# firmware's Makefile (or copy its rule) and name TABLA.INC among the
# prerequisites of the program that includes it:
#
#   include table.mk
#   firmware.hex: firmware.asm TABLA.INC
#   	gpasm -o $@ $<
#
# tabrix answers its two questions from the command line: nothing is asked,
# and only its closing lines are shown (on the standard error). A run that
# fails stops the build with tabrix's exit status, and the file it left is
# deleted. The table is made again when it is missing; after a change of
# STEPS, make -B remakes it.
#
#   make TABLA.INC                a table of 256 steps
#   make -B TABLA.INC STEPS=1000  another size
#   make TABLA.INC TABRIX=/opt/tabrix/bin/tabrix

TABRIX ?= tabrix
STEPS ?= 256

.DELETE_ON_ERROR:

TABLA.INC:
	$(TABRIX) --name $@ --steps $(STEPS)
