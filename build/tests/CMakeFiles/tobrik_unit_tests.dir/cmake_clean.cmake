file(REMOVE_RECURSE
  "CMakeFiles/tobrik_unit_tests.dir/unit/smoke_test.cpp.o"
  "CMakeFiles/tobrik_unit_tests.dir/unit/smoke_test.cpp.o.d"
  "tobrik_unit_tests"
  "tobrik_unit_tests.pdb"
  "tobrik_unit_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/tobrik_unit_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
