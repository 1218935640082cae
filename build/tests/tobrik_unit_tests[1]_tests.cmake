add_test([=[Setup.StartPosition]=]  /work/main/build/tests/tobrik_unit_tests [==[--gtest_filter=Setup.StartPosition]==] --gtest_also_run_disabled_tests)
set_tests_properties([=[Setup.StartPosition]=]  PROPERTIES WORKING_DIRECTORY /work/main/build/tests SKIP_REGULAR_EXPRESSION [==[\[  SKIPPED \]]==] TIMEOUT 600)
set(  tobrik_unit_tests_TESTS Setup.StartPosition)
