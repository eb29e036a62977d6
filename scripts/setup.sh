#!/usr/bin/env bash
# Makes sure the Debian packages that building (for "dist", packing; for "check", testing) need
# are installed.
# As root it installs what is missing, refreshing the package lists first only when something is;
# otherwise it prints the one apt-get line that would do it and fails. For "check" it then
# installs the npm packages of the terminal tests (tests/e2e/terminals/xtermjs) into build/, as
# its lock file pins them, when they are not there already: the tests themselves never download.
# "web" is what building the page takes: Emscripten, and the emulator it shows the game in
# (tests/e2e/web, whose lock file also pins the browser driver that "check" installs with it).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

build_packages=(g++ cmake ninja-build)
web_packages=(cmake ninja-build emscripten nodejs googletest)
check_packages=(
  "${build_packages[@]}"
  libgtest-dev googletest libbenchmark-dev
  tmux screen python3 procps nodejs
  clang libclang-rt-dev
  g++-mingw-w64-x86-64 wine64
  xvfb x11-apps x11-utils imagemagick
  valgrind
  emscripten chromium firefox-esr
  # WebKit's WebDriver was renamed: Debian 12 has only the old name, sid only the new one.
  "webkitgtk-webdriver|webkit2gtk-driver"
)
# The second C++ library, the manual page's linters, and what making and checking the packages
# takes (dpkg-shlibdeps and dpkg-buildflags, lintian, unzip).
release_packages=(libc++-dev libc++abi-dev mandoc groff-base dpkg-dev lintian unzip)
check_packages+=("${release_packages[@]}")
# The arm64 build: Debian's aarch64 cross compiler (which brings its C++ library) and the
# user-mode emulator that runs its programs, each started through it: no binfmt_misc handler is
# assumed. Only names that every supported release has, unversioned: a versioned one
# (libclang-rt-14-dev, libstdc++-12-dev-arm64-cross) exists in one release only.
arm64_packages=(g++-aarch64-linux-gnu qemu-user)
check_packages+=("${arm64_packages[@]}")
# The style of the C++ sources and of the shell scripts, kept by tools (scripts/lint.sh).
check_packages+=(clang-format shellcheck)

# What `make dist` takes, and no more: the compilers (native, Windows, arm64), and what makes
# the Debian package (dpkg-buildflags, dpkg-shlibdeps, and file, by which CPack finds the
# programs to look at), and fakeroot, under which someone other than root packs members owned by
# root.
dist_packages=("${build_packages[@]}" g++-mingw-w64-x86-64 g++-aarch64-linux-gnu dpkg-dev file
  fakeroot)

set -- "${1:-check}"
case "$1" in
  build) wanted=("${build_packages[@]}") ;;
  dist) wanted=("${dist_packages[@]}") ;;
  web) wanted=("${web_packages[@]}") ;;
  check) wanted=("${check_packages[@]}" file fakeroot) ;;
  *) echo "usage: $0 [build|dist|web|check]" >&2; exit 2 ;;
esac

# What is installed, and every name an installed package provides: a name that one release
# ships as a package of its own may be only provided by another in the next (qemu-user-static
# by qemu-user), and dpkg-query never reports a virtual package as installed.
declare -A present=()
while read -r status package provides; do
  [[ $status == installed ]] || continue
  present[$package]=1
  for provided in ${provides//,/ }; do
    [[ $provided == "("* || $provided == *")" ]] || present[${provided%%:*}]=1
  done
done < <(dpkg-query -W -f='${db:Status-Status} ${Package} ${Provides}\n' 2>/dev/null || true)

# One of "a|b" is enough; when none is there, the first the package lists offer is asked for (the
# first named, when the lists know none of them yet).
offered() {
  local candidate
  candidate=$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')
  [[ -n $candidate && $candidate != "(none)" ]]
}
installed() {
  local alternative alternatives
  IFS='|' read -ra alternatives <<<"$1"
  for alternative in "${alternatives[@]}"; do
    [[ -n ${present[$alternative]:-} ]] && return 0
  done
  return 1
}
choose() {
  local alternative alternatives
  IFS='|' read -ra alternatives <<<"$1"
  for alternative in "${alternatives[@]}"; do
    offered "$alternative" && { echo "$alternative"; return; }
  done
  echo "${alternatives[0]}"
}

missing=()
for package in "${wanted[@]}"; do
  installed "$package" || missing+=("$package")
done
# Some builds of nodejs bring npm with them, Debian's does not.
if [[ $1 == check || $1 == web ]] && ! command -v npm >/dev/null; then missing+=(npm); fi

chosen() {
  local package
  for package in "${missing[@]}"; do choose "$package"; done
}

if [[ ${#missing[@]} -gt 0 ]]; then
  if [[ $(id -u) -ne 0 ]]; then
    mapfile -t packages < <(chosen)
    echo "Missing packages. As root, run:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${packages[*]}" >&2
    exit 1
  fi

  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  mapfile -t packages < <(chosen)
  echo "Installing: ${packages[*]}"
  apt-get install -y -q --no-install-recommends "${packages[@]}"
fi

if [[ $1 == check ]]; then
  xtermjs_source=$root/tests/e2e/terminals/xtermjs
  xtermjs_build=$root/build/xtermjs
  if ! cmp -s "$xtermjs_source/package-lock.json" "$xtermjs_build/package-lock.json" ||
    [[ ! -d $xtermjs_build/node_modules/@xterm/headless ]]; then
    echo "Installing the npm packages of $xtermjs_source into $xtermjs_build"
    mkdir -p "$xtermjs_build"
    cp "$xtermjs_source/package.json" "$xtermjs_source/package-lock.json" "$xtermjs_build/"
    (cd "$xtermjs_build" && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi

# The page's emulator, and for the tests the browser driver (puppeteer-core, which downloads no
# browser: the tests run Debian's chromium).
if [[ $1 == check || $1 == web ]]; then
  web_source=$root/tests/e2e/web
  web_build=$root/build/web-npm
  wanted_module=@xterm/xterm
  omit=(--omit=dev)
  if [[ $1 == check ]]; then wanted_module=puppeteer-core && omit=(); fi
  if ! cmp -s "$web_source/package-lock.json" "$web_build/package-lock.json" ||
    [[ ! -d $web_build/node_modules/$wanted_module || ! -d $web_build/node_modules/@xterm/xterm ]]; then
    echo "Installing the npm packages of $web_source into $web_build"
    mkdir -p "$web_build"
    cp "$web_source/package.json" "$web_source/package-lock.json" "$web_build/"
    (cd "$web_build" && npm ci "${omit[@]}" --no-audit --no-fund --loglevel=error)
  fi
fi
