#!/usr/bin/env bash
# vorlan-model's bash completion, driven as bash drives it: a command line with the cursor at its end, the
# completion function run through bash-completion's own helpers, and the offered words compared as a set.
# The commands, options and formats come from the program's own help, so the program built with it is first on PATH.
# Usage: completion-test.sh COMPLETION-FILE VORLAN-MODEL
set -u
completion="$(realpath "$1")"
PATH="$(dirname "$(realpath "$2")"):$PATH"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir textures 'my models'
touch ship.pbd cube.bod CUBE2.BOD shot.png scene.glb scene.obj mesh.fbx notes.txt 'my models/house.bod'

# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$completion" || exit 1

# The words offered for LINE (the cursor after its last character), sorted, one line.
offered() {
  local line="$1"
  COMP_LINE="$line"
  COMP_POINT=${#line}
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _vorlan_model vorlan-model "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

# command line | the words it must offer, sorted
cases=(
  "vorlan-model |--help --version check dump export help import info pack render thumbnail unpack"
  "vorlan-model help |--all check dump export import info pack render thumbnail unpack"
  "vorlan-model th|thumbnail"
  "vorlan-model info |CUBE2.BOD cube.bod my models ship.pbd textures"
  "vorlan-model info --textures |my models textures"
  "vorlan-model info --t|--textures"
  "vorlan-model render ship.pbd -o |my models shot.png textures"
  "vorlan-model render --mode |fill lines points"
  "vorlan-model render --mode l|lines"
  "vorlan-model render --no|--no-material-color"
  "vorlan-model render --fi|--fit"
  "vorlan-model render --format |jpeg png"
  "vorlan-model render --time-limit |"
  "vorlan-model render --size |"
  "vorlan-model thumbnail -s 128 |CUBE2.BOD cube.bod my models ship.pbd textures"
  "vorlan-model thumbnail -s 128 ship.pbd |my models shot.png textures"
  "vorlan-model export ship.pbd |my models scene.glb scene.obj textures"
  "vorlan-model export --textures textures ship.pbd |my models scene.glb scene.obj textures"
  "vorlan-model export --format |3mf dae glb gltf obj ply stl"
  "vorlan-model export -o |my models textures"
  "vorlan-model import |mesh.fbx my models scene.glb scene.obj textures"
  "vorlan-model import --scale 2 scene.obj |CUBE2.BOD cube.bod my models ship.pbd textures"
  "vorlan-model pack |CUBE2.BOD cube.bod my models textures"
  "vorlan-model pack cube.bod |my models ship.pbd textures"
  "vorlan-model unpack |my models ship.pbd textures"
  "vorlan-model check --|--help --json --textures"
  "vorlan-model info my|my models"
  "vorlan-model frobnicate |"
)

failures=0
for entry in "${cases[@]}"; do
  line="${entry%%|*}"
  want="${entry#*|}"
  got="$(offered "$line")"
  if [ "$got" != "$want" ]; then
    echo "FAIL \"$line\""
    echo "  got:  $got"
    echo "  want: $want"
    failures=$((failures + 1))
  else
    echo "ok   \"$line\""
  fi
done
[ "$failures" = 0 ]
