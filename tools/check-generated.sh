#!/usr/bin/env bash
# Every committed generator's --check: the resources in the tree are what the generators make
# now (a generator changed without its output committed, or a hand edit, fails here).
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
for g in gen_atlases gen_battle_scene gen_cloud_pop_ups gen_effects gen_item_table gen_local_strings \
         gen_lobby gen_map_textures gen_mech_models gen_pop_ups; do
  if ! out=$(python3 "tools/$g.py" --check 2>&1); then
    echo "tools/$g.py --check failed:"
    echo "$out" | tail -n 20
    status=1
  fi
done
exit $status
