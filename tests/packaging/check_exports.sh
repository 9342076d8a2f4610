#!/usr/bin/env bash
# Fails when a shared library exports a strong symbol outside its interface:
# everything exported must belong to namespace QRL (or be one of the
# Windows-shaped security and runtime functions of the win32 layer).
# Weak instantiations of std:: and boost:: templates are the compiler's and
# are allowed.
set -euo pipefail
status=0
for lib in "$@"; do
  bad=$(nm -D --defined-only -C "$lib" | awk '
    { type=$2; $1=""; $2=""; sub(/^  /, ""); name=$0 }
    name ~ /QRL/ { next }
    name ~ /^(_init|_fini|_edata|_end|__bss_start)$/ { next }
    type ~ /^[WwVvu]$/ && name ~ /(std::|boost::|__gnu_cxx::)/ { next }
    # clang'"'"'s UndefinedBehaviorSanitizer emits typeinfo of plain function
    # and pointer types for its call checks.
    type ~ /^[Vv]$/ && name ~ /^typeinfo (name )?for [^:]*$/ { next }
    name ~ /^(IsValidSid|GetLengthSid|ConvertStringSidToSidA|ConvertSidToStringSidA|AllocateAndInitializeSid|FreeSid|LocalFree|IsWellKnownSid|DllMain)(\(|$)/ { next }
    name ~ /^win_/ { next }
    { print type, name }')
  if [ -n "$bad" ]; then
    echo "$(basename "$lib") exports symbols outside its interface:"
    echo "$bad" | head -20
    status=1
  fi
done
[ $status -eq 0 ] && echo "exported symbols: interface only"
exit $status
