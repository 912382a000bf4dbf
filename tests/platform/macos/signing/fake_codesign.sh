#!/usr/bin/env bash
# Stands in for codesign: logs its arguments, one a line, a blank line after each call, to
# $FAKE_CODESIGN_LOG; fails when $FAKE_CODESIGN_FAILS is set.
printf '%s\n' "$@" '' >>"$FAKE_CODESIGN_LOG"
[ -z "${FAKE_CODESIGN_FAILS:-}" ]
