# Empty dependencies file for tobrik.
# This may be replaced when dependencies are built.
