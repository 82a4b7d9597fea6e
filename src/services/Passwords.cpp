#include "Passwords.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <cstring>

namespace Passwords {

namespace {

const QString Prefix = QStringLiteral("pbkdf2-sha256$");
// A stored count beyond this is not ours and would stall the login.
constexpr int MaxIterations = 10000000;

// PBKDF2-HMAC-SHA256 for one block, which is all of DigestBytes. The same as
// QPasswordDigestor::deriveKeyPbkdf2, written out so that the hundreds of thousands of HMAC
// rounds reuse two hash objects instead of allocating for every round (about twice as fast,
// and far faster under the memory checkers of the test builds).
QByteArray Derive(const QString &passwd, const QByteArray &salt, int iterations)
{
    static_assert(DigestBytes == 32, "one SHA-256 block");
    constexpr qsizetype BlockBytes = 64;
    QByteArray key = passwd.toUtf8();
    if (key.size() > BlockBytes)
        key = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    key.resize(BlockBytes, '\0');
    QByteArray innerPad(BlockBytes, Qt::Uninitialized);
    QByteArray outerPad(BlockBytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < BlockBytes; ++i) {
        innerPad[i] = char(key[i] ^ 0x36);
        outerPad[i] = char(key[i] ^ 0x5c);
    }
    QCryptographicHash inner(QCryptographicHash::Sha256);
    QCryptographicHash outer(QCryptographicHash::Sha256);
    unsigned char round[DigestBytes];
    // U1 = HMAC(P, S || 1); Ui = HMAC(P, U(i-1)); the key is the exclusive or of all of them.
    const auto hmac = [&](QByteArrayView first, QByteArrayView second) {
        inner.reset();
        inner.addData(innerPad);
        inner.addData(first);
        inner.addData(second);
        outer.reset();
        outer.addData(outerPad);
        outer.addData(inner.resultView());
        std::memcpy(round, outer.resultView().data(), DigestBytes);
    };
    const char blockIndex[4] = {0, 0, 0, 1};
    hmac(salt, QByteArrayView(blockIndex, 4));
    unsigned char derived[DigestBytes];
    std::memcpy(derived, round, DigestBytes);
    for (int i = 1; i < iterations; ++i) {
        hmac(QByteArrayView(round, DigestBytes), QByteArrayView());
        for (int b = 0; b < DigestBytes; ++b)
            derived[b] ^= round[b];
    }
    return QByteArray(reinterpret_cast<const char *>(derived), DigestBytes);
}

// Equal-length comparison whose time does not reveal the first differing byte.
bool SameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QByteArray FromBase64(const QString &text, bool &ok)
{
    const auto result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    ok = bool(result);
    return result.decoded;
}

} // namespace

QString StoredForm(const QString &passwd)
{
    if (passwd.isEmpty())
        return QString();
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), SaltBytes / 4);
    const QByteArray digest = Derive(passwd, salt, PasswordIterations);
    return Prefix + QString::number(PasswordIterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(digest.toBase64());
}

bool IsDigest(const QString &stored)
{
    // The shape StoredForm writes: base64 of SaltBytes and of DigestBytes, padded. A password
    // kept as typed may well begin with the prefix; only the whole shape tells them apart.
    static const QRegularExpression shape(QStringLiteral("^") + QRegularExpression::escape(Prefix) +
                                          QStringLiteral("([1-9][0-9]{0,7})\\$([A-Za-z0-9+/]{22}==)\\$"
                                                         "([A-Za-z0-9+/]{43}=)$"));
    const QRegularExpressionMatch match = shape.match(stored);
    if (!match.hasMatch())
        return false;
    if (match.captured(1).toInt() > MaxIterations)
        return false;
    bool saltOk = false;
    bool digestOk = false;
    const qsizetype saltSize = FromBase64(match.captured(2), saltOk).size();
    const qsizetype digestSize = FromBase64(match.captured(3), digestOk).size();
    return saltOk && digestOk && saltSize == SaltBytes && digestSize == DigestBytes;
}

bool IsPlainText(const QString &stored)
{
    return !stored.isEmpty() && !IsDigest(stored);
}

bool Matches(const QString &stored, const QString &passwd)
{
    if (stored.isEmpty())
        return passwd.isEmpty();
    if (!IsDigest(stored)) {
        // Hashing both sides first gives equal lengths, so neither the length nor the
        // content of the stored text shows in the time taken.
        return SameBytes(QCryptographicHash::hash(stored.toUtf8(), QCryptographicHash::Sha256),
                         QCryptographicHash::hash(passwd.toUtf8(), QCryptographicHash::Sha256));
    }
    // IsDigest has checked every part.
    const QStringList parts = stored.mid(Prefix.size()).split(QLatin1Char('$'));
    bool ok = false;
    const QByteArray salt = FromBase64(parts[1], ok);
    const QByteArray digest = FromBase64(parts[2], ok);
    return SameBytes(Derive(passwd, salt, parts[0].toInt()), digest);
}

} // namespace Passwords
