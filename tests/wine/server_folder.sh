# A wineserver leaves its folder (a lock file) behind when it ends; the folder
# is named after the prefix's device and inode, under the user's runtime
# folder or a temporary one. Removed once the prefix's wineserver has ended.
server_folder_of() {  # server_folder_of <prefix>: the name of its wineserver's folder
  printf 'server-%x-%x' "0x$(stat -c %D "$1")" "$(stat -c %i "$1")"
}
remove_server_folder() {  # remove_server_folder <folder name>
  rm -rf "/run/user/$UID/wine/$1" "/tmp/.wine-$UID/$1" "${TMPDIR:-/tmp}"/wine-*/"$1"
}
