#!/usr/bin/env bash
# The program users run must not read the automated test's variables (one of
# them runs any script in the privileged page); the test program must.
#   no_test_hooks.sh <cobaltnest-desktop> <cobaltnest-desktop-testing>
set -uo pipefail
shipped="$1"
testing="$2"
fail=0
if grep -aq CBN_DESKTOP_TEST_ "$shipped"; then
  echo "FAIL $shipped names CBN_DESKTOP_TEST_ variables:"
  grep -ao 'CBN_DESKTOP_TEST_[A-Z_]*' "$shipped" | sort -u
  fail=1
else
  echo "ok   the shipped program names no CBN_DESKTOP_TEST_ variable"
fi
# Guards the check itself: the name is spelled as the test program has it.
if grep -aq CBN_DESKTOP_TEST_SCRIPT "$testing"; then
  echo "ok   the test program reads CBN_DESKTOP_TEST_SCRIPT"
else
  echo "FAIL the test program does not name CBN_DESKTOP_TEST_SCRIPT"
  fail=1
fi
exit $fail
