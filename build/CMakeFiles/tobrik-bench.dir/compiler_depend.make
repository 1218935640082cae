# Empty compiler generated dependencies file for tobrik-bench.
# This may be replaced when dependencies are built.
