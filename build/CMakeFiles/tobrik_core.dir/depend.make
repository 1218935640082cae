# Empty dependencies file for tobrik_core.
# This may be replaced when dependencies are built.
