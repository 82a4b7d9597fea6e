// The data directory's text files: a cfg.ini of any bytes read, its values read and written
// back, and its connection string (and the raw text as one) taken apart as the connection
// does. Any bytes read; a bad connection string may only raise EDatabaseError.

#include "ConnectionString.h"
#include "Exceptions.h"
#include "FuzzSupport.h"
#include "IniFile.h"

namespace {

void ReadConnection(const QString &text, const QString &aliasFile)
{
    ConnStr::ValueAfterKey(text, QStringLiteral("Data Source"));
    ConnStr::ValueAfterKey(text, QStringLiteral("Provider"));
    try {
        const auto items = ConnStr::Parse(text);
        ConnStr::Value(items, QStringLiteral("Password"));
        ConnStr::OdbcString(items, aliasFile);
        for (const auto &item : items)
            ConnStr::QuoteValue(item.second);
        ConnStr::ToQt(text, aliasFile);
    } catch (const EDatabaseError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::EnsureApplication();
    const QString path = Fuzz::WriteInput(data, size, QStringLiteral("cfg.ini"));
    TIniFile ini(path);
    const QString connection = ini.ReadString("db", "ConnStr");
    ini.ReadInteger("db", "pgPort", 5432);
    ini.ReadBool("Product", "Portable", false);
    ini.ReadBytes("db", "pgPw");
    ini.WriteString("db", "ConnStr", connection + QStringLiteral(";x=\"y\""));
    ini.DeleteKey("db", "pgPw");
    ini.WriteInteger("New", "Key", 1);
    ini.ToBytes();
    // The input doubles as the alias store, whose lines name server ports.
    ConnStr::AliasPort(path, QStringLiteral("server"));
    ReadConnection(connection, path);
    ReadConnection(QString::fromUtf8(Fuzz::Bytes(data, size)), path);
    return 0;
}
