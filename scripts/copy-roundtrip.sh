#!/usr/bin/env bash
# Moves a register of N archives (default 100,000) from a SQLite file to the PostgreSQL server
# the tests use and back to a new SQLite file with pzarc-tool copy, and prints the time of
# each move, both checksum lists and whether they agree. The register is made with the sqlite3
# program from the delivered schema: Chinese texts, dates with and without a time of day,
# nulls, document sizes past 4,000,000,000, lendings, a report template and a photo. Builds
# pzarc-tool in build/ as the test command does; starts the server when it is not running.
set -euo pipefail
cd "$(dirname "$0")/.."

rows=${1:-100000}
case "$rows" in
'' | *[!0-9]*) echo "usage: $0 [N]" >&2 && exit 2 ;;
esac

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" -DPZARC_WERROR=ON >/dev/null
cmake --build build -j2 --target pzarc-tool >/dev/null
tool=$PWD/build/pzarc-tool

eval "$(./scripts/start-test-postgres.sh)"
# The server's address and login from the tests' connection string.
field() { tr ';' '\n' <<<"$PZARC_TEST_PG" | sed -n "s/^$1=//p"; }
host=$(field "Data Source")
port=$(field Port)
user=$(field "User ID")
password=$(field Password)
database=pzarc_copy_roundtrip

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export PZARC_HOME=$home

echo "making a register of $rows archives ..."
sqlite3 "$home/pzarc.db" <share/schema/sqlite.sql
sqlite3 "$home/pzarc.db" <<SQL
begin;
insert into catas (Id, Code, Name, Note, SlfId, PrtId)
  with recursive n(i) as (select 1 union all select i + 1 from n where i < 300)
  select i, printf('%03d', i), '分类' || i, case when i % 3 = 0 then null else '说明' end, i, 0 from n;
insert into archives (Id, CataId, Code, Name, Arcdept, Arcman, Arcdate, Security, Copys, Layplace,
                      Filepath, Filebyte, Notes)
  with recursive n(i) as (select 1 union all select i + 1 from n where i < $rows)
  select i,
    case when i % 20 = 0 then null else 1 + i % 300 end,
    printf('A-%07d', i),
    case i % 3 when 0 then '年度工作总结' when 1 then '采购合同' else '会议纪要' end || i,
    case i % 4 when 0 then '办公室' when 1 then '财务科' when 2 then '人事科' else null end,
    case when i % 5 = 0 then '' else '张三' end,
    case when i % 10 = 0 then null
         when i % 5 = 0 then date('2000-01-01', '+' || (i % 7300) || ' days') || printf(' 10:%02d:05', i % 60)
         else date('2000-01-01', '+' || (i % 7300) || ' days') end,
    case i % 3 when 0 then '秘密' when 1 then '机密' else '' end,
    1 + i % 5,
    '档案室' || (1 + i % 50) || '号柜',
    case when i % 2 = 0 then '/srv/文档/' || i || '.pdf' else '' end,
    case when i % 2 = 0 then 4000000000 + i * 1000 when i % 7 = 0 then null else i * 17 end,
    case when i % 7 = 0 then '' else '备注 "' || i || '" 第一行' || char(13, 10) || '第二行''s' end
  from n;
insert into lends (Id, ArcId, Lendate, Borrower, Bordept, Checkman, Headline, Returndate, Notes)
  with recursive n(i) as (select 1 union all select i + 1 from n where i < $rows / 10)
  select i, i * 10, date('2013-01-01', '+' || (i % 300) || ' days'), '李四', '财务科', '王五',
    date('2013-02-01', '+' || (i % 300) || ' days'),
    case when i % 3 = 0 then null else date('2013-03-01', '+' || (i % 300) || ' days') end, '急'
  from n;
insert into report (Id, GrpId, Title, Fr3File) values (10, 1002, '自定义报表', randomblob(20000));
insert into employee (Id, DeptId, Code, Name) values (1, 1, 'E01', '赵六');
insert into photo (Id, EmpId, Photo) values (1, 1, randomblob(5000));
insert into keyvalue (KeyId, Vint, Vstr, Vfloat, Vbool) values (0, 7, '设置', 3.141592653589793, null);
commit;
SQL
printf '[db]\r\nproviderIdx=1\r\ndefaultCon=1\r\n[Login]\r\nLastLoginId=\r\n' >"$home/cfg.ini"
printf '\n' >"$home/sa.pw"
printf '%s\n' "$password" >"$home/db.pw"
PGPASSWORD=$password psql -X -q -h "$host" -p "$port" -U "$user" -d postgres \
  -c "set client_min_messages to warning" -c "drop database if exists $database with (force)" \
  -c "create database $database template template0 encoding 'UTF8' lc_collate 'C' lc_ctype 'C'"

login=(--user sa --password-file "$home/sa.pw")
millis() { echo $(($(date +%s%N) / 1000000)); }
elapsed() { awk -v ms=$(($(millis) - $1)) 'BEGIN { printf "%.1f", ms / 1000 }'; }

echo "SQLite -> PostgreSQL ($database on $host:$port) ..."
start=$(millis)
"$tool" copy --to-postgresql --server "$host" --port "$port" --database "$database" --db-user "$user" \
  --db-password-file "$home/db.pw" --switch "${login[@]}" </dev/null >"$home/there.txt"
there=$(elapsed "$start")

echo "PostgreSQL -> SQLite ($home/back.db) ..."
start=$(millis)
"$tool" copy --to-sqlite "$home/back.db" --switch "${login[@]}" </dev/null >"$home/back.txt"
back=$(elapsed "$start")

echo
echo "== SQLite -> PostgreSQL: $there s"
cat "$home/there.txt"
echo
echo "== PostgreSQL -> SQLite: $back s"
cat "$home/back.txt"
echo
# The table lines: name, rows, checksum.
sums() { awk '$NF == "一致" { print $1, $2, $3 }' "$1"; }
if [ "$(sums "$home/there.txt" | wc -l)" -eq 30 ] && diff <(sums "$home/there.txt") <(sums "$home/back.txt") >/dev/null; then
  echo "两次复制的 30 个数据表的行数和校验值全部一致 ($rows 条档案; 去程 $there s, 回程 $back s)."
else
  echo "两次复制的校验值不一致:" >&2
  diff <(sums "$home/there.txt") <(sums "$home/back.txt") >&2 || true
  exit 1
fi
PGPASSWORD=$password psql -X -q -h "$host" -p "$port" -U "$user" -d postgres \
  -c "set client_min_messages to warning" -c "drop database if exists $database with (force)"
