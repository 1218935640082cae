# CMake generated Testfile for 
# Source directory: /work/main/tests
# Build directory: /work/main/build/tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/main/build/tests/tobrik_unit_tests[1]_include.cmake")
add_test([=[bench.fingerprint]=] "/work/main/build/tobrik-bench" "4")
set_tests_properties([=[bench.fingerprint]=] PROPERTIES  PASS_REGULAR_EXPRESSION "bench: 150323 nodes " _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;23;add_test;/work/main/tests/CMakeLists.txt;0;")
