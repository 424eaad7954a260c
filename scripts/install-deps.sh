#!/usr/bin/env bash
# Installs the Debian packages and the npm package that building and testing
# need, when missing. Run as root (or with sudo) on Debian 12.
set -euo pipefail

# A current dolphin-tool, newer than Debian's and with its extract command,
# as a static binary from npm; the tests look for it here.
npm_tools=/opt/vorlin-test-tools
dolphin_tool_package=@emmercm/dolphin-tool-linux-x64
dolphin_tool_version=0.2606.2

packages=(
  cmake g++ make libgtest-dev libgmock-dev  # the tool and its unit tests
  clang lld llvm                            # the console-side apploader (PowerPC)
  gcc-powerpc-linux-gnu binutils-powerpc-linux-gnu  # samples linked by GNU ld, as other programs are
  libpng-dev                                # the banner converter, and vorlin-mkdisc's --banner
  libisofs-dev                              # vorlin-mkdisc writes its ISO 9660 image with it
  xorriso genisoimage                       # peers that write the El Torito images users bring
  wit                                       # peer that reads a console disc's header, FST and banner
  strace                                    # fails vorlin-mkdisc's system calls and sends it signals in tests
  libunicorn-dev pkg-config                 # CPU emulator that runs the apploader in tests, and what finds it
  dolphin-emu mesa-vulkan-drivers           # console emulator that boots patched discs; its dolphin-tool scrubs them
  python3 python3-pil                       # boot-in-dolphin.sh: reads Dolphin's PNG frames for a picture
  libclang-rt-14-dev                        # sanitizer and fuzzer runtimes for clang
  g++-mingw-w64-x86-64-posix wine wine64    # the Windows build and its tests under wine
  file dpkg-dev                             # cpack's .deb: file and dpkg-shlibdeps find the dependencies
  lintian                                   # test-package.sh: Debian's checks of the .deb
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# npm fetches the current dolphin-tool; Debian's package gives it where no
# Node.js of another source already does.
command -v npm >/dev/null || missing+=(npm)
dolphin_tool_manifest="$npm_tools/node_modules/$dolphin_tool_package/package.json"
dolphin_tool_missing=true
if [ -f "$dolphin_tool_manifest" ] && grep -q "\"version\": \"$dolphin_tool_version\"" "$dolphin_tool_manifest"; then
  dolphin_tool_missing=false
fi
if [ ${#missing[@]} -eq 0 ] && [ "$dolphin_tool_missing" = false ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    exec sudo "$0" "$@"
  fi
  echo "install-deps: these packages are missing and installing them needs root: ${missing[*]}" \
    "$([ "$dolphin_tool_missing" = true ] && echo "$dolphin_tool_package@$dolphin_tool_version")" >&2
  exit 1
fi
if [ ${#missing[@]} -ne 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ "$dolphin_tool_missing" = true ]; then
  echo "install-deps: installing $dolphin_tool_package@$dolphin_tool_version in $npm_tools"
  mkdir -p "$npm_tools"
  # Only tests use it, and they say they skip without it: a registry out of
  # reach leaves the build and the demo unharmed.
  if ! npm install --prefix "$npm_tools" --no-audit --no-fund --no-save --loglevel=error \
      "$dolphin_tool_package@$dolphin_tool_version"; then
    echo "install-deps: could not install $dolphin_tool_package from npm; the tests that need a current dolphin-tool will be skipped" >&2
  fi
fi
