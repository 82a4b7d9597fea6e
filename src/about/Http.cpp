/*
 * Builds a URL-encoded form from "name=value" byte lines and posts it with Qt's network manager,
 * blocking until the reply comes or the time-out passes. Fields are gathered with AddField or
 * SetValue, and FormBody turns them into the request body when PostForm runs. The reply is decoded
 * from GBK, and success means the body read exactly "ok". Each poster takes its time-out from the
 * shared default when it is constructed.
 */
#include "Http.h"

#include "Gbk.h"
#include "NetReply.h"
#include "Settings.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {
// Shared by all posters, but only posters constructed after SetDefaultTimeout see a new value.
int g_defaultTimeout = 15000;

QByteArray FormEncoded(const QByteArray &bytes)
{
    // Letters, digits and "*-._" stand as they are, a blank becomes "+", every other byte
    // "%XX": what a browser sends for a form.
    QByteArray encoded = bytes.toPercentEncoding(QByteArrayLiteral(" "), QByteArrayLiteral("~"));
    // The replacement comes after encoding, so a blank becomes "+" while a literal "+" in the data
    // has already become "%2B".
    encoded.replace(' ', '+');
    return encoded;
}
} // namespace

THttper::THttper() : m_client(std::make_unique<QNetworkAccessManager>()), m_timeoutMs(g_defaultTimeout) {}

THttper::~THttper() = default;

int THttper::DefaultTimeout()
{
    return g_defaultTimeout;
}

void THttper::SetDefaultTimeout(int milliseconds)
{
    g_defaultTimeout = milliseconds;
}

void THttper::AddField(const QByteArray &line)
{
    m_fields << line;
}

void THttper::SetValue(const QByteArray &name, const QByteArray &value)
{
    const QByteArray prefix = name + '=';
    for (QByteArray &field : m_fields) {
        // A bare "name" line without "=" also matches, so AddField("note") then SetValue("note",
        // "x") gives "note=x". When nothing matches, the pair is appended.
        if (field.startsWith(prefix) || field == name) {
            field = prefix + value;
            return;
        }
    }
    m_fields << prefix + value;
}

QByteArray THttper::Value(const QByteArray &name) const
{
    const QByteArray prefix = name + '=';
    for (const QByteArray &field : m_fields)
        if (field.startsWith(prefix))
            return field.mid(prefix.size());
    return {};
}

QByteArray THttper::FormBody() const
{
    QList<QByteArray> pairs;
    for (const QByteArray &field : m_fields) {
        const qsizetype equals = field.indexOf('=');
        const QByteArray name = equals < 0 ? field : field.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : field.mid(equals + 1);
        pairs << FormEncoded(name) + '=' + FormEncoded(value);
    }
    return pairs.join('&');
}

bool THttper::PostForm(const QString &url, QString &reply)
{
    reply.clear();
    QNetworkRequest request(QUrl(url.isEmpty() ? MakerLinks().FeedbackUrl : url));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(m_timeoutMs);
    std::unique_ptr<QNetworkReply> answer(m_client->post(request, FormBody()));

    if (!AwaitReply(*answer, m_timeoutMs))
        return false;
    reply = Gbk::Decode(answer->readAll());
    return reply == QLatin1String("ok");
}
