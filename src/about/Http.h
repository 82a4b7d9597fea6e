#pragma once
// THttper: posts a web form and waits for the answer on the spot, with a time-out. The
// feedback form sends through it.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class QNetworkAccessManager;

class THttper
{
public:
    THttper();
    ~THttper();
    THttper(const THttper &) = delete;
    THttper &operator=(const THttper &) = delete;

    // The form fields, each a line "name=value"; a value is bytes (texts go as GBK).
    void AddField(const QByteArray &line);
    // Sets the value of the first field of that name.
    void SetValue(const QByteArray &name, const QByteArray &value);
    QByteArray Value(const QByteArray &name) const;
    const QList<QByteArray> &Fields() const { return m_fields; }
    // The fields form-encoded as a body of type application/x-www-form-urlencoded.
    QByteArray FormBody() const;

    // Posts the fields to `url`, or to the feedback service when `url` is empty, and answers
    // whether the service replied exactly "ok". `reply` gets the reply body as text; after a
    // failure (no connection, an error status, no answer within the time-out) it is empty.
    bool PostForm(const QString &url, QString &reply);

    // How long PostForm waits for the whole exchange, in milliseconds.
    int Timeout() const { return m_timeoutMs; }
    void SetTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    // The time-out new posters start with: 15 seconds unless changed.
    static int DefaultTimeout();
    static void SetDefaultTimeout(int milliseconds);

private:
    std::unique_ptr<QNetworkAccessManager> m_client;
    QList<QByteArray> m_fields;
    int m_timeoutMs;
};
