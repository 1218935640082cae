# Empty compiler generated dependencies file for tobrik-perft.
# This may be replaced when dependencies are built.
