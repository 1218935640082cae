file(REMOVE_RECURSE
  "CMakeFiles/tobrik-bench.dir/tools/bench.cpp.o"
  "CMakeFiles/tobrik-bench.dir/tools/bench.cpp.o.d"
  "tobrik-bench"
  "tobrik-bench.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/tobrik-bench.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
