#!/usr/bin/env bash
# Lints a manual page with both of Debian's formatters: mandoc down to its style messages, and
# groff with all its warnings. Any message at all fails the check.
#
# Usage: lint_man_page.sh <page>
set -euo pipefail
page=$1

for tool in mandoc groff; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done

status=0
mandoc_output=$(mandoc -T lint -W style "$page" 2>&1) || status=$?
groff_output=$(groff -man -ww -z "$page" 2>&1) || status=$?
if [[ $status != 0 || -n "$mandoc_output$groff_output" ]]; then
  echo "FAILED: $page"
  printf '%s\n' "$mandoc_output" "$groff_output" | sed '/^$/d'
  exit 1
fi
echo "no warnings: $page"
