
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/eval/evaluate.cpp" "CMakeFiles/tobrik_core.dir/eval/evaluate.cpp.o" "gcc" "CMakeFiles/tobrik_core.dir/eval/evaluate.cpp.o.d"
  "/work/main/eval/pst.cpp" "CMakeFiles/tobrik_core.dir/eval/pst.cpp.o" "gcc" "CMakeFiles/tobrik_core.dir/eval/pst.cpp.o.d"
  "/work/main/front/commands.cpp" "CMakeFiles/tobrik_core.dir/front/commands.cpp.o" "gcc" "CMakeFiles/tobrik_core.dir/front/commands.cpp.o.d"
  "/work/main/front/computer.cpp" "CMakeFiles/tobrik_core.dir/front/computer.cpp.o" "gcc" "CMakeFiles/tobrik_core.dir/front/computer.cpp.o.d"
  "/work/main/front/cycle.cpp" "CMakeFiles/tobrik_core.dir/front/cycle.cpp.o" "gcc" "CMakeFiles/tobrik_core.dir/front/cycle.cpp.o.d"
  "/work/main/front/numbers.cpp" "CMakeFiles/tobrik_core.dir/front/numbers.cpp.o" "gcc" "CMakeFiles/tobrik_core.dir/front/numbers.cpp.o.d"
  "/work/main/position/attacks.cpp" "CMakeFiles/tobrik_core.dir/position/attacks.cpp.o" "gcc" "CMakeFiles/tobrik_core.dir/position/attacks.cpp.o.d"
  "/work/main/position/hash.cpp" "CMakeFiles/tobrik_core.dir/position/hash.cpp.o" "gcc" "CMakeFiles/tobrik_core.dir/position/hash.cpp.o.d"
  "/work/main/position/make_move.cpp" "CMakeFiles/tobrik_core.dir/position/make_move.cpp.o" "gcc" "CMakeFiles/tobrik_core.dir/position/make_move.cpp.o.d"
  "/work/main/position/movegen.cpp" "CMakeFiles/tobrik_core.dir/position/movegen.cpp.o" "gcc" "CMakeFiles/tobrik_core.dir/position/movegen.cpp.o.d"
  "/work/main/position/notation.cpp" "CMakeFiles/tobrik_core.dir/position/notation.cpp.o" "gcc" "CMakeFiles/tobrik_core.dir/position/notation.cpp.o.d"
  "/work/main/position/perft.cpp" "CMakeFiles/tobrik_core.dir/position/perft.cpp.o" "gcc" "CMakeFiles/tobrik_core.dir/position/perft.cpp.o.d"
  "/work/main/position/position.cpp" "CMakeFiles/tobrik_core.dir/position/position.cpp.o" "gcc" "CMakeFiles/tobrik_core.dir/position/position.cpp.o.d"
  "/work/main/search/book.cpp" "CMakeFiles/tobrik_core.dir/search/book.cpp.o" "gcc" "CMakeFiles/tobrik_core.dir/search/book.cpp.o.d"
  "/work/main/search/qsearch.cpp" "CMakeFiles/tobrik_core.dir/search/qsearch.cpp.o" "gcc" "CMakeFiles/tobrik_core.dir/search/qsearch.cpp.o.d"
  "/work/main/search/root.cpp" "CMakeFiles/tobrik_core.dir/search/root.cpp.o" "gcc" "CMakeFiles/tobrik_core.dir/search/root.cpp.o.d"
  "/work/main/search/search.cpp" "CMakeFiles/tobrik_core.dir/search/search.cpp.o" "gcc" "CMakeFiles/tobrik_core.dir/search/search.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
