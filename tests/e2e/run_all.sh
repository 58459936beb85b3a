#!/usr/bin/env bash
# Runs every end-to-end test (tests/e2e/test_*.sh), each with its own tmux
# server, and ends with one line "e2e: N passed, M failed".
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
passed=0
failed=0
for test in "$here"/test_*.sh; do
    [ -e "$test" ] || continue
    name="$(basename "$test" .sh)"
    if bash "$test" </dev/null; then
        echo "PASS $name"
        passed=$((passed + 1))
    else
        echo "FAIL $name"
        failed=$((failed + 1))
    fi
done
echo "e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
