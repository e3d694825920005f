#!/bin/bash
# Makes keepassxc.xml and keepassxc.csv, the files KeePassXC writes, with keepassxc-cli
# (2.7.4 made the committed ones): a database of fields.xml and a few entries added one by one,
# exported as XML and as CSV. Run it here: ./make_fixtures.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch" QT_QPA_PLATFORM=offscreen
db="$scratch/fixture.kdbx"
password=fixture

printf '%s\n%s\n' "$password" "$password" |
    keepassxc-cli import -q -p "$here/fields.xml" "$db" >/dev/null
printf '%s\n' "$password" | keepassxc-cli mkdir -q "$db" "Почта" >/dev/null
printf '%s\n' "$password" | keepassxc-cli mkdir -q "$db" "Почта/Работа" >/dev/null
printf '%s\n%s\n' "$password" 'пароль, "в кавычках"' |
    keepassxc-cli add -q -u "иван" -p --url "https://mail.example.com" \
        --notes $'первая строка\nвторая, "с запятой"' "$db" "Почта/Ящик" >/dev/null
printf '%s\n%s\n' "$password" 'Pa55word' |
    keepassxc-cli add -q -u "i.petrov" -p --url "https://work.example.com/login" \
        "$db" "Почта/Работа/Корпоративная" >/dev/null
printf '%s\n%s\n' "$password" 'без адреса' |
    keepassxc-cli add -q -u "user" -p "$db" "Форум" >/dev/null

printf '%s\n' "$password" | keepassxc-cli export -q -f xml "$db" >"$here/keepassxc.xml"
printf '%s\n' "$password" | keepassxc-cli export -q -f csv "$db" >"$here/keepassxc.csv"
