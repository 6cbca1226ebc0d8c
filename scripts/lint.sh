#!/usr/bin/env bash
# Checks for coding traps that compile cleanly but break at run time.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

status=0
# QCoro 0.8 moves from a non-local lvalue in `co_return x;`: returning a member empties it.
# Return an explicit copy instead: `co_return T(m_x);`.
if hits=$(grep -rnE 'co_return[[:space:]]+(this->)?m_[A-Za-z0-9_]+[[:space:]]*;' app tests 2>/dev/null); then
    echo "co_return of a member moves it away (write co_return T(m_x); for a copy):"
    echo "$hits"
    status=1
fi
# Features plug in from app/composition/; core never includes a feature.
if hits=$(grep -rn '#include "features/' app/core 2>/dev/null); then
    echo "core includes a feature (register it from app/composition/ instead):"
    echo "$hits"
    status=1
fi
# Sources of one module (a feature, an area of the core) compile together: file-scope names must
# differ between its files. The test support's folders compile apart.
if ! hits=$(python3 scripts/check_unity_names.py app && python3 scripts/check_unity_names.py --folders tests/support); then
    echo "file-scope names defined twice in one module (they clash in a unity batch; rename one):"
    echo "$hits"
    status=1
fi
# Test files of one folder compile together: each keeps its names in a namespace of its own.
if ! hits=$(python3 scripts/check_test_files.py tests); then
    echo "test files that clash when their folder's program compiles them together:"
    echo "$hits"
    status=1
fi
# A merge left unresolved.
if hits=$(grep -rnE '^(<<<<<<<|>>>>>>>) ' app tests devserver/lib devserver/test devserver/server.js web3d/src web3d/test scripts bench host CMakeLists.txt 2>/dev/null); then
    echo "conflict markers:"
    echo "$hits"
    status=1
fi
exit $status
