#!/usr/bin/env bash
# The README's option table is the one the documentation tool writes from the option table.
# Usage: readme_options.sh QUILLOP_DOCS README
set -euo pipefail
docs=$1 readme=$2
want=$("$docs" markdown)
have=$(sed -n '/^<!-- options:/,/^<!-- \/options -->/p' "$readme" | sed '1d;$d')
if [ "$want" != "$have" ]; then
  echo "README's option table differs from the option table; refresh it with: $docs markdown" >&2
  diff <(echo "$have") <(echo "$want") >&2 || true
  exit 1
fi
