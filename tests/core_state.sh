#!/bin/sh
# The core keeps no state of its own, nor does the UCI front end: no object of their
# libraries lies in a writable section (data, bss, thread-local), function-local statics and
# their guards included. The one pointer the compiler adds for exception handling is no state
# of the program's, nor are the bytes AddressSanitizer adds to check the one-definition rule;
# .data.rel.ro (type information, tables of virtual functions) is read-only once the program
# is loaded.
# Usage: core_state.sh LIBRARY...
status=0
for library in "$@"; do
  found=$(objdump -t "$library" | grep -E '[[:space:]]\.(data|bss|tdata|tbss)([.[:space:]])' |
    grep -v ' d  ' | grep -v '\.data\.rel\.ro' |
    grep -v -e 'DW\.ref\.__gxx_personality_v0' -e '__odr_asan\.')
  if [ -n "$found" ]; then
    echo "writable objects in $(basename "$library"):"
    echo "$found"
    status=1
  else
    echo "no writable objects in $(basename "$library")"
  fi
done
exit $status
