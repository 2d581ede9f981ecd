# Shared by the scripts beside it, which source it from the repository's root.
set -euo pipefail

# Every Debian 12 package that the project needs, by purpose.
declare -A packages=(
  [library]="g++ cmake ninja-build pkg-config libtinyxml-dev libtinyxml2-dev"
  [tools]="ffmpeg"
  [tests]="libgtest-dev libgmock-dev libgstrtspserver-1.0-dev gstreamer1.0-plugins-base
           gstreamer1.0-plugins-good"
  [format]="clang-format"
  [fuzz]="clang libclang-rt-14-dev"
)

# install_packages PURPOSE...: installs what is missing for the library and for those purposes.
install_packages() {
  local purpose package missing=() as_root=()
  for purpose in library "$@"; do
    for package in ${packages[$purpose]}; do
      [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] ||
        missing+=("$package")
    done
  done
  ((${#missing[@]} > 0)) || return 0
  echo "Installing ${missing[*]}"
  ((EUID == 0)) || as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# build FOLDER [CMAKE_OPTION]...
build() {
  cmake -S . -B "$1" -G Ninja --log-level=WARNING "${@:2}"
  cmake --build "$1" --parallel "$(nproc)"
}
