file(REMOVE_RECURSE
  "CMakeFiles/tobrik-perft.dir/tools/perft.cpp.o"
  "CMakeFiles/tobrik-perft.dir/tools/perft.cpp.o.d"
  "tobrik-perft"
  "tobrik-perft.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/tobrik-perft.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
