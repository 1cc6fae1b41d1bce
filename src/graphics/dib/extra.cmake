# The source-weight table must come out the same on every build: no contraction into fused
# multiply-adds, no fast-math.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/source_weight_table.cpp
  PROPERTIES COMPILE_OPTIONS "-ffp-contract=off;-fno-fast-math")
