#pragma once
// Shared pieces of the about tests: the feedback service on 127.0.0.1, and a search path
// that holds exactly the programs a test says are installed.

#include <QByteArray>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace AboutTest {

// A web service that reads whole POST requests and answers each with one status and body, or,
// when silent, never answers. Keeps what it received.
class TFeedbackService : public QObject
{
public:
    struct Request
    {
        QByteArray RequestLine;
        QByteArray ContentType;
        QByteArray Body;
    };

    TFeedbackService(int status, QByteArray body, bool silent = false)
        : m_status(status), m_body(std::move(body)), m_silent(silent)
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("cannot listen on 127.0.0.1");
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        });
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/back.asp").arg(m_server.serverPort()); }
    QList<Request> Received;
    // The shape of the application's override cursor when the last request arrived, or -1.
    int CursorAtRequest = -1;

private:
    void Read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        request.RequestLine = lines.first().trimmed();
        qsizetype length = 0;
        for (const QByteArray &line : lines) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            if (name == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
            else if (name == "content-type")
                request.ContentType = line.mid(colon + 1).trimmed();
        }
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.Body = buffer.mid(headEnd + 4, length);
        buffer.clear();
        Received << request;
        const QCursor *cursor = QGuiApplication::overrideCursor();
        CursorAtRequest = cursor ? int(cursor->shape()) : -1;
        if (m_silent)
            return;
        socket->write("HTTP/1.1 " + QByteArray::number(m_status) +
                      " Status\r\nContent-Type: text/plain\r\nContent-Length: " +
                      QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    int m_status;
    QByteArray m_body;
    bool m_silent;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// The value of a form field in a form-encoded body, decoded to its bytes.
inline QByteArray FormValue(const QByteArray &body, const QByteArray &name)
{
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (pair.left(equals) == name) {
            QByteArray value = pair.mid(equals + 1);
            value.replace('+', ' ');
            return QByteArray::fromPercentEncoding(value);
        }
    }
    return "<no field>";
}

// PATH set to a folder of its own while the object lives; Install() puts an executable
// script of that name there.
class TSearchPath
{
public:
    TSearchPath() : m_old(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(m_dir.path())); }
    ~TSearchPath() { qputenv("PATH", m_old); }
    TSearchPath(const TSearchPath &) = delete;
    TSearchPath &operator=(const TSearchPath &) = delete;

    QString Install(const QString &program)
    {
        const QString path = QDir(m_dir.path()).filePath(program);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\nexit 0\n") < 0)
            qFatal("cannot write %s", qPrintable(path));
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

} // namespace AboutTest
