#!/usr/bin/env bash
# Commit messages: a subject of at most 72 characters, then a blank line and a body that says why.
#
#   scripts/check_commit_msg.sh FILE         checks one message, as git's commit-msg hook does:
#                                            ln -s ../../scripts/check_commit_msg.sh .git/hooks/commit-msg
#   scripts/check_commit_msg.sh --since REV [--exempt FILE]
#                                            checks every commit after REV except merges (CI) and
#                                            those FILE lists (a hash, then why, on each line)
#
# A message without a body is named but passes: a one-line change may say all in its subject.
set -euo pipefail

readonly kMaxSubject=72

# Checks the message on stdin; $1 names it in the report. Fails on a bad subject.
check() {
  local name="$1" subject second text
  text="$(cat)"
  subject="$(printf '%s\n' "$text" | sed -n 1p)"
  second="$(printf '%s\n' "$text" | sed -n 2p)"
  if [ -z "${subject// /}" ]; then
    echo "$name: the subject is empty" >&2
    return 1
  fi
  local length
  length="$(printf '%s' "$subject" | LC_ALL=C.UTF-8 wc -m)"
  if [ "$length" -gt "$kMaxSubject" ]; then
    echo "$name: the subject has $length characters, at most $kMaxSubject: $subject" >&2
    return 1
  fi
  if [ -n "$second" ]; then
    echo "$name: the second line must be empty, with the body after it" >&2
    return 1
  fi
  if [ -z "$(printf '%s\n' "$text" | sed -n '3,$p' | tr -d '[:space:]')" ]; then
    echo "$name: note: no body says why" >&2
  fi
  return 0
}

if [ "${1:-}" = "--since" ]; then
  base="${2:?usage: $0 --since REV [--exempt FILE]}"
  exempt=()
  if [ "${3:-}" = "--exempt" ]; then
    while read -r hash _; do
      case "$hash" in "" | \#*) ;; *) exempt+=("$hash") ;; esac
    done <"${4:?usage: $0 --since REV --exempt FILE}"
  fi
  if ! git rev-parse --verify --quiet "$base^{commit}" >/dev/null; then
    echo "commit messages: $base is not in this clone's history (a shallow clone?)" >&2
    exit 1
  fi
  failed=0
  count=0
  for commit in $(git rev-list --no-merges "$base..HEAD"); do
    for hash in "${exempt[@]}"; do
      [ "${commit#"$hash"}" != "$commit" ] && continue 2
    done
    count=$((count + 1))
    git log -1 --format=%B "$commit" | check "commit ${commit:0:10}" || failed=1
  done
  [ "$failed" -eq 0 ] && echo "commit messages ok ($count after $base)"
  exit "$failed"
fi

file="${1:?usage: $0 MESSAGE-FILE | --since REV}"
# Git leaves out the lines starting with '#' of a message edited in the editor.
grep -v '^#' "$file" | check "commit message"
