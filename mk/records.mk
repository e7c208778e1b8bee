# The data the tests hold other builds and hosts to, made anew from the
# x86-64 program (MAINTAINING.md says when), each written whole or not at
# all:
#   tests/data/unit_vectors.txt     the unit's answers for the software arithmetic
#   tests/data/table_checksums.txt  the tables of the chosen step counts
#   tests/data/proof-*.txt.gz       every table of every count (mk/proof.mk)

.PHONY: record-unit-vectors record-table-checksums

record-unit-vectors: ## tests/data/unit_vectors.txt from the unit (x86-64) [40 s with the build]
	$(call preset_build,default,tabrix-record-unit-vectors)
	./build/tools/tabrix-record-unit-vectors > tests/data/unit_vectors.txt.new
	mv tests/data/unit_vectors.txt.new tests/data/unit_vectors.txt

record-table-checksums: release ## tests/data/table_checksums.txt from the x86-64 program [5 s]
	tools/proof.py checksums build-release/tabrix > tests/data/table_checksums.txt.new
	mv tests/data/table_checksums.txt.new tests/data/table_checksums.txt
