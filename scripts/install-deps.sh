#!/usr/bin/env bash
# Installs every Debian 12 package Zeltrav needs to build, run and test.
# Idempotent: packages already present are left alone; one apt-get update first.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libspdlog-dev libfmt-dev libcli11-dev nlohmann-json3-dev
  pybind11-dev python3-dev
  libpolyclipping-dev zlib1g-dev libzip-dev libstb-dev
  libflatbuffers-dev flatbuffers-compiler
  clang-19 libclang-rt-19-dev
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri libx11-dev x11-xkb-utils
  libcurl4-openssl-dev libimgui-dev
  xvfb xauth locales
  nodejs
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Formatting tests run under a German locale to prove number output ignores it.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
  $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen
fi

# The official MCP SDK, pinned, for the test that drives `zeltrav --mcp` with its client.
MCP_SDK_PREFIX=/opt/zeltrav-test/mcp-sdk
MCP_SDK_VERSION=1.32.2
if ! command -v npm >/dev/null; then
  # Debian's nodejs comes without npm; other builds of nodejs bring their own.
  $SUDO apt-get install -y --no-install-recommends npm
fi
if ! grep -qs "\"version\": \"$MCP_SDK_VERSION\"" "$MCP_SDK_PREFIX/node_modules/@modelcontextprotocol/sdk/package.json"; then
  $SUDO mkdir -p "$MCP_SDK_PREFIX"
  # Optional: without it that one test is skipped.
  $SUDO npm install --prefix "$MCP_SDK_PREFIX" --no-audit --no-fund "@modelcontextprotocol/sdk@$MCP_SDK_VERSION" ||
    echo "warning: the MCP SDK could not be installed; its test will be skipped" >&2
fi
