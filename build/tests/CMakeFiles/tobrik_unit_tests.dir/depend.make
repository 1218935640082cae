# Empty dependencies file for tobrik_unit_tests.
# This may be replaced when dependencies are built.
