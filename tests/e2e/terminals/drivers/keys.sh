# shellcheck shell=bash
# The bytes that a terminal of the xterm family sends for each key that the scenarios type (in
# normal cursor mode), for the emulators that are handed bytes rather than key names.
declare -A key_bytes=(
  [Enter]=0d [KPEnter]=0d [BSpace]=7f [Tab]=09 [Escape]=1b [C-c]=03 [C-z]=1a
  [Left]=1b5b44 [Up]=1b5b41 [Home]=1b5b48 [DC]=1b5b337e [F1]=1b4f50
)

text_hex() { printf %s "$1" | od -An -tx1 -v | tr -d ' \n'; }

# The bytes of a key, in hexadecimal: a key named by one character types that character.
key_hex() {
  if ((${#1} == 1)); then
    text_hex "$1"
  elif [[ -n ${key_bytes[$1]:-} ]]; then
    echo "${key_bytes[$1]}"
  else
    echo "no bytes known for the key $1" >&2
    return 1
  fi
}
