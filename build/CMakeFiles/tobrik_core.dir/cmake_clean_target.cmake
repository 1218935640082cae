file(REMOVE_RECURSE
  "libtobrik_core.a"
)
