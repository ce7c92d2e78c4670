# Sourced by the scripts that map COM ports for tests under wine.
# map_com_port COMn PATH: makes COMn stand for PATH in wine's registry,
# restarts the wine server so that the mapping takes effect, and checks
# that COMn now names PATH. unmap_com_port COMn takes it away again.
# WINE and WINESERVER name the programs.
wine=${WINE:-wine}
wineserver=${WINESERVER:-wineserver}
ports_key='HKLM\Software\Wine\Ports'

map_com_port() {
  "$wine" reg add "$ports_key" /v "$1" /t REG_SZ /d "$2" /f >/dev/null
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
  # Started here, so that what the server prints when it is ended goes
  # nowhere, and kept until unmap_com_port: a server that ends while a
  # client starts makes that client fail.
  "$wineserver" -p >/dev/null 2>&1
  local mapped
  mapped=$("$wine" reg query "$ports_key" /v "$1" | tr -d '\r' |
    awk -v c="$1" 'toupper($1) == toupper(c) { print $3 }')
  if [ "$mapped" != "$2" ]; then
    echo "$1 maps to '$mapped', not to $2" >&2
    return 1
  fi
}

unmap_com_port() {
  "$wine" reg delete "$ports_key" /v "$1" /f >/dev/null 2>&1 || true
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
}
