# The files an installation puts under its prefix, relative to it; sourced by the checks.
HL_DESKTOP_ID=org.example.Harborlight
HL_INSTALLED_FILES=(
  bin/harborlight
  bin/harborlight-report
  libexec/harborlight/harborlight-helper
  share/polkit-1/actions/$HL_DESKTOP_ID.policy
  share/harborlight/help/index.html
  share/harborlight/help/style.css
  share/harborlight/help/images/main-window.png
  share/harborlight/help/images/about-box.png
  share/applications/$HL_DESKTOP_ID.desktop
  share/metainfo/$HL_DESKTOP_ID.metainfo.xml
  share/man/man1/harborlight.1.gz
  share/man/man1/harborlight-report.1.gz
  share/doc/harborlight/copyright
  share/doc/harborlight/changelog.gz
)
HL_ICON_SIZES=(16 32 48 128 256)
for size in "${HL_ICON_SIZES[@]}"; do
  HL_INSTALLED_FILES+=("share/icons/hicolor/${size}x${size}/apps/$HL_DESKTOP_ID.png")
done

hl_report_header='Protocol,PID,Process Name,Local Address,Local Port,Remote Address,Remote Port,Connection State'

# True when the polkit action under prefix $1 lets pkexec start the helper installed there.
hl_policy_names_helper() {
  grep -Fq "<annotate key=\"org.freedesktop.policykit.exec.path\">$1/libexec/harborlight/harborlight-helper</annotate>" \
    "$1/share/polkit-1/actions/$HL_DESKTOP_ID.policy"
}

# Checks the installed desktop entry and AppStream data under prefix $1. The desktop entry
# passes without a single hint (a hint already means the menu shows the program wrongly, as
# twice).
hl_validate_desktop_files() {
  local said
  said=$(desktop-file-validate "$1/share/applications/$HL_DESKTOP_ID.desktop" 2>&1) &&
    [ -z "$said" ] || { echo "desktop-file-validate: $said"; return 1; }
  appstreamcli validate --no-net "$1/share/metainfo/$HL_DESKTOP_ID.metainfo.xml"
}

# Checks the manual pages under prefix $1: every program in bin/ has one in section 1, it
# renders without a warning, and it names every long option the program's --help names.
hl_check_man_pages() {
  local prefix=$1 ok=0 program name page said option text
  for program in "$prefix"/bin/*; do
    name=$(basename "$program")
    page="$prefix/share/man/man1/$name.1.gz"
    if [ ! -f "$page" ]; then
      echo "no manual page for $name"; ok=1; continue
    fi
    said=$(zcat "$page" | LC_ALL=C.UTF-8 groff -t -man -ww -z -Tutf8 2>&1)
    [ -z "$said" ] || { echo "$name.1 does not render cleanly: $said"; ok=1; }
    # The page's text with roff's escapes for minus, fonts and hyphenation taken out.
    text=$(zcat "$page" | sed 's/\\-/-/g; s/\\f[BIRP]//g; s/\\%//g')
    for option in $("$program" --help 2>/dev/null | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u); do
      grep -qF -- "$option" <<<"$text" || { echo "$name.1 does not describe $option"; ok=1; }
    done
  done
  return $ok
}

# The first line harborlight-report $1 writes, without its CR.
hl_report_first_line() {
  "$1" 2>/dev/null | head -n 1 | tr -d '\r'
}
