CMakeFiles/tobrik-bench.dir/tools/bench.cpp.o: /work/main/tools/bench.cpp \
 /usr/include/stdc-predef.h
