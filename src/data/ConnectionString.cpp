/*
 * Parses "key=value;" connection strings into ordered key/value pairs and turns them into Qt SQL
 * settings for SQLite, PostgreSQL, or SQL Server through ODBC. Split walks the text one item at a
 * time, and ReadValue reads each value either as a quoted run or up to the next ";". The positions
 * it records let Parse pick out keys and reject malformed items, and let ValueAfterKey skip key
 * text that sits inside quoted values. ToQt chooses the driver by the Provider item. For SQL
 * Server, OdbcString builds a FreeTDS string, taking the port from "host,port" or from the alias
 * file. QuoteValue writes values that ReadValue reads back unchanged.
 */
#include "ConnectionString.h"

#include "Exceptions.h"
#include "Gbk.h"
#include "Paths.h"

#include <QFile>
#include <QUuid>

namespace ConnStr {

namespace {

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Either quote may open a value, but ReadValue closes it only with the same character.
bool IsQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// One item's value, read from just past its "=".
struct ValueRead
{
    QString value;
    qsizetype next = 0;        // where the next item starts
    bool ended = false;        // a ";" ends the value
    qsizetype quoteStart = -1; // the opening and past the closing quote of a quoted value
    qsizetype quoteEnd = -1;
};

// A value that opens with a quote and closes with the same quote before its ";" is the text
// between them, doubled quotes standing for one; anything else is the trimmed text up to the
// next ";", as strings were stored before values were quoted.
ValueRead ReadValue(const QString &text, qsizetype from)
{
    const qsizetype length = text.size();
    qsizetype at = from;
    while (at < length && IsBlank(text[at]))
        ++at;
    // A quote after the blanks opens a quoted value. If it never closes, or anything but blanks
    // stands between the closing quote and the next ";", the value is read again below as plain
    // text from `from`, quotes included.
    if (at < length && IsQuote(text[at])) {
        const QChar quote = text[at];
        ValueRead read;
        qsizetype i = at + 1;
        bool closed = false;
        while (i < length) {
            if (text[i] == quote) {
                // A doubled quote stands for one, so "a""b" gives a"b and reading goes on.
                if (i + 1 < length && text[i + 1] == quote) {
                    read.value += quote;
                    i += 2;
                    continue;
                }
                closed = true;
                ++i;
                break;
            }
            read.value += text[i++];
        }
        // quoteEnd lies just past the closing quote, or at the text's length when none closed.
        // ValueAfterKey uses this range to skip key text inside values.
        read.quoteStart = at;
        read.quoteEnd = i;
        while (closed && i < length && IsBlank(text[i]))
            ++i;
        if (closed && (i >= length || text[i] == QLatin1Char(';'))) {
            // ended stays false when the quoted value reaches the text's end with no ";", and next
            // is then the length.
            read.ended = i < length;
            read.next = read.ended ? i + 1 : length;
            return read;
        }
    }
    ValueRead read;
    // The search starts at `from`, not `at`, so leading blanks are removed by trimmed(). For
    // example, " abc ;x" gives "abc" with next at the x.
    const qsizetype semicolon = text.indexOf(QLatin1Char(';'), from);
    read.ended = semicolon >= 0;
    read.value = text.mid(from, read.ended ? semicolon - from : -1).trimmed();
    read.next = read.ended ? semicolon + 1 : length;
    return read;
}

// Positions index the whole connection string, so a key's text runs from start to eq.
struct RawItem
{
    qsizetype start = 0; // where the item's text starts
    qsizetype eq = -1;   // its "=", -1 when it has none
    ValueRead read;      // read.next: where the next item starts
};

// The items in order, each with its place in the text; nothing is trimmed or checked.
QList<RawItem> Split(const QString &text)
{
    QList<RawItem> items;
    const qsizetype length = text.size();
    qsizetype i = 0;
    // Each item runs to its first ";" or "=". An "=" hands the rest to ReadValue, so
    // "a=\"x;y\";b=2" yields the items a and b, not three. A ";" met first gives an item with eq
    // -1.
    while (i < length) {
        RawItem item;
        item.start = i;
        qsizetype j = i;
        while (j < length && text[j] != QLatin1Char(';') && text[j] != QLatin1Char('='))
            ++j;
        if (j < length && text[j] == QLatin1Char('=')) {
            item.eq = j;
            item.read = ReadValue(text, j + 1);
        } else {
            item.read.ended = j < length;
            // The next item starts past the ";", or at the text's end. So "a=1;;b=2" yields a
            // keyless empty item between the two.
            item.read.next = j < length ? j + 1 : length;
        }
        items.append(item);
        i = item.read.next;
    }
    return items;
}

} // namespace

QString QuoteValue(const QString &value)
{
    const bool plain = !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"')) &&
                       !value.contains(QLatin1Char('\'')) &&
                       (value.isEmpty() || (!value.front().isSpace() && !value.back().isSpace()));
    if (plain)
        return value;
    QString doubled = value;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QList<QPair<QString, QString>> Parse(const QString &connectionString)
{
    // Blank or empty text is an error, not an empty list.
    if (connectionString.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("连接字符串为空。"));
    QList<QPair<QString, QString>> items;
    for (const RawItem &item : Split(connectionString)) {
        const QString key =
            item.eq < 0 ? QString() : connectionString.mid(item.start, item.eq - item.start).trimmed();
        // Keyed items are kept in order, duplicates included, and Value later returns the first
        // match.
        if (!key.isEmpty()) {
            items.append({key, item.read.value});
            continue;
        }
        // The item ends at its ";" or at the text's end. A keyless item passes only when blank and
        // without "=", so "a=1;;" and a trailing ";" pass, while "=x" or "junk" throw.
        const qsizetype end = item.read.ended ? item.read.next - 1 : item.read.next;
        const QString part = connectionString.mid(item.start, end - item.start).trimmed();
        if (item.eq >= 0 || !part.isEmpty())
            throw EDatabaseError(QStringLiteral("连接字符串格式不正确: %1").arg(part));
    }
    return items;
}

// Finds the key's raw text case-sensitively, anywhere outside quoted values, and takes the
// untrimmed text after the one character following it, up to the next ";". For "Data
// Source=x.db;Port=1", the key "Data Source" gives "x.db", while "Port" gives empty because no ";"
// follows.
QString ValueAfterKey(const QString &connectionString, const QString &key)
{
    const QString &s = connectionString;
    if (key.isEmpty())
        return {};
    const QList<RawItem> items = Split(s);
    auto quotedItemAt = [&items](qsizetype at) -> const RawItem * {
        for (const RawItem &item : items)
            if (item.read.quoteStart >= 0 && at >= item.read.quoteStart && at < item.read.quoteEnd)
                return &item;
        return nullptr;
    };
    // The first place the key's text stands outside a quoted value.
    qsizetype at = s.indexOf(key);
    // An occurrence inside a quoted value is passed over, and the search resumes one character
    // later.
    while (at >= 0 && quotedItemAt(at))
        at = s.indexOf(key, at + 1);
    if (at < 0)
        return {};
    const qsizetype from = at + key.size() + 1;
    if (from > s.size())
        return {};
    // A whole key before its "=" with a quoted value: the value unquoted, when a ";" ends it.
    for (const RawItem &item : items)
        if (item.eq == at + key.size() && item.read.quoteStart >= 0)
            return item.read.ended ? item.read.value : QString();
    const qsizetype semicolon = s.indexOf(QLatin1Char(';'), from);
    return semicolon < 0 ? QString() : s.mid(from, semicolon - from);
}

// Looks up the first item with that key, ignoring case. A missing key and an empty value both give
// empty.
QString Value(const QList<QPair<QString, QString>> &items, const QString &key)
{
    for (const auto &item : items)
        if (item.first.compare(key, Qt::CaseInsensitive) == 0)
            return item.second;
    return {};
}

namespace {

// ODBC values with separators go inside braces, a closing brace doubled.
QString OdbcValue(const QString &value)
{
    // Plain values pass unchanged. A value holding ";" or a brace, or with blanks at either end,
    // is wrapped in braces, so "a}b" becomes "{a}}b}".
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) &&
        !value.contains(QLatin1Char('}')) && value.trimmed() == value)
        return value;
    QString escaped = value;
    escaped.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

} // namespace

// Looks up the server in the [ConnectTo] section of a GBK-encoded alias file, comparing the
// section and server names without case. The first matching line decides. The result is empty for
// an empty server, an unreadable file, no match, or no third field.
QString AliasPort(const QString &aliasFile, const QString &server)
{
    QFile file(aliasFile);
    if (server.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = Gbk::Decode(file.readAll()).split(QLatin1Char('\n'));
    bool inSection = false;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line.compare(QLatin1String("[ConnectTo]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines outside the section, lines without "=", and lines starting with "=" are skipped.
        if (!inSection || eq <= 0 || line.left(eq).trimmed().compare(server, Qt::CaseInsensitive) != 0)
            continue;
        // "DBMSSOCN,server,port", or "DBMSSOCN,server" when no port was given.
        const QStringList data = line.mid(eq + 1).split(QLatin1Char(','));
        return data.size() >= 3 ? data[2].trimmed() : QString();
    }
    return {};
}

// Missing items give empty values in the ODBC string, and PORT is left out when no port is found.
QString OdbcString(const QList<QPair<QString, QString>> &items, const QString &aliasFile)
{
    QString server = Value(items, QStringLiteral("Data Source"));
    QString port;
    // "host,port" in Data Source names the port directly.
    if (const qsizetype comma = server.indexOf(QLatin1Char(',')); comma > 0) {
        port = server.mid(comma + 1).trimmed();
        server = server.left(comma).trimmed();
    } else {
        port = AliasPort(aliasFile, server);
    }
    QStringList parts;
    parts << QStringLiteral("DRIVER={FreeTDS}") << QStringLiteral("SERVER=") + OdbcValue(server);
    if (!port.isEmpty())
        parts << QStringLiteral("PORT=") + OdbcValue(port);
    parts << QStringLiteral("DATABASE=") + OdbcValue(Value(items, QStringLiteral("Initial Catalog")))
          << QStringLiteral("UID=") + OdbcValue(Value(items, QStringLiteral("User ID")))
          << QStringLiteral("PWD=") + OdbcValue(Value(items, QStringLiteral("Password")))
          << QStringLiteral("TDS_Version=7.3") << QStringLiteral("ClientCharset=UTF-8");
    return parts.join(QLatin1Char(';'));
}

QString DefaultAliasFile()
{
    return Paths::DataFile(QStringLiteral("mssql-aliases.ini"));
}

// Parse errors, a missing or unknown provider, a SQLite string without Data Source, and a
// non-numeric PostgreSQL port all throw EDatabaseError.
QtSettings ToQt(const QString &connectionString, const QString &aliasFile)
{
    const auto items = Parse(connectionString);
    const QString provider = Value(items, QStringLiteral("Provider"));
    QtSettings settings;
    // Strings naming the Jet provider are also opened with QSQLITE, using their Data Source as the
    // file.
    if (provider.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0 ||
        provider.compare(QLatin1String("Microsoft.Jet.OLEDB.4.0"), Qt::CaseInsensitive) == 0) {
        settings.kind = Kind::SQLite;
        settings.driver = QStringLiteral("QSQLITE");
        settings.databaseName = Value(items, QStringLiteral("Data Source"));
        if (settings.databaseName.isEmpty())
            throw EDatabaseError(QStringLiteral("连接字符串没有指定数据库文件。"));
        settings.options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
    } else if (provider.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0) {
        settings.kind = Kind::PostgreSQL;
        settings.driver = QStringLiteral("QPSQL");
        settings.host = Value(items, QStringLiteral("Data Source"));
        const QString port = Value(items, QStringLiteral("Port"));
        bool ok = true;
        // An absent port means 5432, while a port such as "abc" fails toInt and throws below.
        settings.port = port.isEmpty() ? 5432 : port.toInt(&ok);
        if (!ok)
            throw EDatabaseError(QStringLiteral("连接字符串中的端口不正确: %1").arg(port));
        settings.databaseName = Value(items, QStringLiteral("Initial Catalog"));
        settings.user = Value(items, QStringLiteral("User ID"));
        settings.password = Value(items, QStringLiteral("Password"));
        settings.options = QStringLiteral("connect_timeout=120");
    } else if (provider.compare(QLatin1String("SQLOLEDB.1"), Qt::CaseInsensitive) == 0 ||
               provider.compare(QLatin1String("SQLOLEDB"), Qt::CaseInsensitive) == 0) {
        settings.kind = Kind::SqlServer;
        settings.driver = QStringLiteral("QODBC");
        // The whole ODBC string goes in databaseName, which QODBC accepts as a connection string,
        // so host and port stay unset.
        settings.databaseName = OdbcString(items, aliasFile);
        settings.options = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=120;SQL_ATTR_CONNECTION_TIMEOUT=120");
    } else if (provider.isEmpty()) {
        throw EDatabaseError(QStringLiteral("连接字符串没有指定数据提供者。"));
    } else {
        throw EDatabaseError(QStringLiteral("不支持的数据提供者: %1").arg(provider));
    }
    return settings;
}

// The path is quoted when needed, so a ";" or quote in it survives Parse.
QString DefaultLocalConnectionString(const QString &file)
{
    return QStringLiteral("Provider=SQLite;Data Source=%1;Jet OLEDB:Database Password=moltrend;"
                          "Persist Security Info=True")
        .arg(QuoteValue(file));
}

// A non-empty databaseName overrides the one in settings. Host and port are set only when given,
// so an empty host or port 0 leaves them unset.
QSqlDatabase AddConnection(const QtSettings &settings, const QString &connectionName,
                           const QString &databaseName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(settings.driver, connectionName);
    db.setDatabaseName(databaseName.isEmpty() ? settings.databaseName : databaseName);
    if (!settings.host.isEmpty())
        db.setHostName(settings.host);
    if (settings.port > 0)
        db.setPort(settings.port);
    db.setUserName(settings.user);
    db.setPassword(settings.password);
    db.setConnectOptions(settings.options);
    return db;
}

// A fresh UUID after the prefix keeps each instance's connection name distinct.
OwnedConnection::OwnedConnection(const QString &prefix)
    : m_name(prefix + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

OwnedConnection::~OwnedConnection()
{
    {
        // The handle is closed and released in an inner scope before removeDatabase, which expects
        // no QSqlDatabase for that name to be still alive.
        QSqlDatabase db = Db();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

} // namespace ConnStr
