#!/bin/sh
# The core keeps no state of its own: no object of its library lies in a writable section
# (data, bss, thread-local), function-local statics and their guards included. The one
# pointer the compiler adds for exception handling is no state of the program's, nor are
# the bytes AddressSanitizer adds to check the one-definition rule; .data.rel.ro (type
# information, tables of virtual functions) is read-only once the program is loaded.
# Usage: core_state.sh LIBRARY
found=$(objdump -t "$1" | grep -E '[[:space:]]\.(data|bss|tdata|tbss)([.[:space:]])' |
  grep -v ' d  ' | grep -v '\.data\.rel\.ro' |
  grep -v -e 'DW\.ref\.__gxx_personality_v0' -e '__odr_asan\.')
if [ -n "$found" ]; then
  echo "writable objects in the core:"
  echo "$found"
  exit 1
fi
echo "no writable objects in $(basename "$1")"
