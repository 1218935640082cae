file(REMOVE_RECURSE
  "CMakeFiles/tobrik.dir/main.cpp.o"
  "CMakeFiles/tobrik.dir/main.cpp.o.d"
  "tobrik"
  "tobrik.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/tobrik.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
