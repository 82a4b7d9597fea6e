#pragma once
// Shared pieces of the about tests: the feedback service on 127.0.0.1, and a search path
// that holds exactly the programs a test says are installed.

#include <QByteArray>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "TestHttpServer.h"

namespace AboutTest {

// The feedback service: the test web service at the feedback page's path, noting the
// application's override cursor when a request arrives.
class TFeedbackService : public TTestHttpServer
{
public:
    TFeedbackService(int status, QByteArray body, bool silent = false)
        : TTestHttpServer(status, std::move(body), silent)
    {
        OnRequest = [this] {
            const QCursor *cursor = QGuiApplication::overrideCursor();
            CursorAtRequest = cursor ? int(cursor->shape()) : -1;
        };
    }
    QString Url() const { return TTestHttpServer::Url(QStringLiteral("/back.asp")); }
    // The shape of the application's override cursor when the last request arrived, or -1.
    int CursorAtRequest = -1;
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
