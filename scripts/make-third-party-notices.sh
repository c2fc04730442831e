#!/bin/sh
# Writes resources/licenses/third-party-licenses.txt: the notices of every
# library the programs link and every font and icon set compiled into them,
# from Debian's copyright files and the licence files in resources/. Run from
# the repository root on Debian 12 with the build dependencies installed,
# after a library, font or icon set is added.
set -eu
out=resources/licenses/third-party-licenses.txt
rule='========================================================================'

section() {
    printf '\n%s\n%s\n%s\n\n' "$rule" "$1" "$rule"
}

debian_package() {
    # name, Debian binary package
    version=$(dpkg-query -W -f='${Version}' "$2")
    section "$1 (Debian package $2 $version)"
    cat "/usr/share/doc/$2/copyright"
}

{
    printf 'Third-Party Software Notices\n\n'
    printf 'Zelmor uses the open-source software listed below. Each is used under\n'
    printf 'its own licence, reproduced in full in this file.\n\n'
    printf 'Libraries:\n'
    printf '  - Qt 6 (Core, Gui, Widgets, Network, Sql, DBus, PrintSupport) - LGPL-3\n'
    printf '  - Qt SVG - LGPL-3\n'
    printf '  - Qt WebEngine (with Chromium) - LGPL-3 and the licences of Chromium\n'
    printf '  - Qt PDF (with PDFium) - LGPL-3 and the licences of PDFium\n'
    printf '  - Poppler (Qt 6 interface) - GPL-2\n'
    printf '  - Open Asset Import Library (assimp) - BSD-3-Clause\n'
    printf '  - stb (stb_image, stb_image_write) - MIT or public domain\n'
    printf '  - QtKeychain - BSD-3-Clause\n'
    printf '  - QuaZip - LGPL-2.1 with static linking exception\n'
    printf '  - SQLite - public domain\n'
    printf 'Fonts:\n'
    printf '  - Inter - SIL Open Font License 1.1\n'
    printf '  - Open Sans - Apache License 2.0\n'
    printf '  - Raleway - SIL Open Font License 1.1\n'
    printf '  - Roboto Slab - Apache License 2.0\n'
    printf 'Icons:\n'
    printf '  - Material Design Icons (Google) - Apache License 2.0\n'

    debian_package 'Qt 6' libqt6core6
    debian_package 'Qt SVG' libqt6svg6
    debian_package 'Qt WebEngine' libqt6webenginecore6
    debian_package 'Qt PDF' libqt6pdf6
    debian_package 'Poppler' libpoppler-qt6-3
    debian_package 'assimp' libassimp5
    debian_package 'stb' libstb0
    debian_package 'QtKeychain' libqt6keychain1
    debian_package 'QuaZip' libquazip1-qt6-1
    debian_package 'SQLite' libsqlite3-0

    section 'Inter font'
    cat resources/fonts/Inter-LICENSE.txt
    section 'Open Sans font'
    cat resources/fonts/OpenSans-LICENSE.txt
    section 'Raleway font'
    cat resources/fonts/Raleway-OFL.txt
    section 'Roboto Slab font'
    cat resources/fonts/RobotoSlab-LICENSE.txt
    section 'Material Design Icons'
    cat resources/icons/LICENSE

    section 'GNU Lesser General Public License, version 3'
    cat /usr/share/common-licenses/LGPL-3
    section 'GNU General Public License, version 3'
    cat /usr/share/common-licenses/GPL-3
    section 'GNU General Public License, version 2'
    cat /usr/share/common-licenses/GPL-2
    section 'GNU Lesser General Public License, version 2.1'
    cat /usr/share/common-licenses/LGPL-2.1
} >"$out"
