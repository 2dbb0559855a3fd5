# Sourced by the scripts that run Windows programs: a Wine prefix of the
# project's own, no prompts for Mono or Gecko, no debug chatter, no display
# needed for programs without windows.
export WINEPREFIX=${WINEPREFIX:-$HOME/.local/share/zvk-wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
# A prefix without the display driver that works with no display (a new one,
# or one whose server was killed before it saved the registry) is set up
# here; the registry is on disk once the server has ended by itself.
if ! grep -qs '^"Graphics"="x11,null"' "$WINEPREFIX/user.reg"; then
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineboot --init </dev/null >/dev/null 2>&1 || true
  wineserver -w
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11,null /f </dev/null >/dev/null 2>&1 || true
  wineserver -w
fi
# Debian's Wine does not find its own fonts (Tahoma, and Marlett, which draws
# the caption buttons): the prefix links them where every Windows looks.
fonts=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts"
ln -sf /usr/share/wine/fonts/*.ttf "$fonts/"
# One wineserver, and the services it starts, for the whole run: started here
# with no pipe of the caller's open, so that a build or ctest that runs
# Windows programs does not wait for them to end; each program then starts
# in a fraction of a second.
wineserver -p </dev/null >/dev/null 2>&1 || true  # one may be up already
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
