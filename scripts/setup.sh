#!/usr/bin/env bash
# Makes sure the Debian packages that building (and, for "check", testing) need are installed.
# As root it installs what is missing, refreshing the package lists first only when something is;
# otherwise it prints the one apt-get line that would do it and fails.
set -euo pipefail

build_packages=(g++ cmake ninja-build)
check_packages=(
  "${build_packages[@]}"
  libgtest-dev googletest libbenchmark-dev
  tmux
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64 wine64
  valgrind
)
# The second C++ library, the manual page's linters, and what making and checking the packages
# takes (dpkg-shlibdeps and dpkg-buildflags, lintian, unzip).
release_packages=(libc++-dev libc++abi-dev mandoc groff-base dpkg-dev lintian unzip)
check_packages+=("${release_packages[@]}")

case "${1:-check}" in
  build) wanted=("${build_packages[@]}") ;;
  check) wanted=("${check_packages[@]}") ;;
  *) echo "usage: $0 [build|check]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

install_line="apt-get install -y --no-install-recommends ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages. As root, run:" >&2
  echo "  apt-get update && $install_line" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
