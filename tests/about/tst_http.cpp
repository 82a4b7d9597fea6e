// The form poster against a real web service on 127.0.0.1: the request on the wire, the one
// reply that counts as success, error statuses, a refused connection and a service that
// never answers.

#include "AboutTest.h"
#include "Gbk.h"
#include "Http.h"
#include "Settings.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QTest>

using AboutTest::TFeedbackService;

class THttperTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { SetMakerLinks(std::nullopt); }

    // A POST of the form-encoded fields: letters and "*-._" as they are, blanks as "+",
    // every other byte as %XX, so the GBK bytes of a text arrive exactly.
    void requestOnTheWire()
    {
        TFeedbackService service(200, "ok");
        THttper poster;
        poster.AddField("Data=");
        const QString text = QStringLiteral("中 a+b&c=d%\r\n第二行");
        poster.SetValue("Data", Gbk::Encode(text));
        QCOMPARE(poster.Fields(), QList<QByteArray>{"Data=" + Gbk::Encode(text)});
        QString reply;
        QVERIFY(poster.PostForm(service.Url(), reply));
        QCOMPARE(reply, QStringLiteral("ok"));

        QCOMPARE(service.Received.size(), 1);
        const TFeedbackService::Request &request = service.Received.first();
        QCOMPARE(request.RequestLine, QByteArray("POST /back.asp HTTP/1.1"));
        QCOMPARE(request.ContentType, QByteArray("application/x-www-form-urlencoded"));
        QVERIFY2(request.Body.startsWith("Data=%D6%D0+a%2Bb%26c%3Dd%25%0D%0A"), request.Body.constData());
        QCOMPARE(Gbk::Decode(AboutTest::FormValue(request.Body, "Data")), text);
    }

    // Only the exact reply "ok" succeeds; a reply that differs in case or carries a line
    // break is shown as it came. An error status fails with nothing to show.
    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("reply");
        QTest::newRow("ok") << 200 << QByteArray("ok") << true << "ok";
        QTest::newRow("OK") << 200 << QByteArray("OK") << false << "OK";
        QTest::newRow("ok and a line break") << 200 << QByteArray("ok\r\n") << false << "ok\r\n";
        QTest::newRow("GBK text") << 200 << Gbk::Encode(QStringLiteral("服务器忙")) << false << "服务器忙";
        QTest::newRow("error status") << 500 << QByteArray("ok") << false << "";
        QTest::newRow("not found") << 404 << QByteArray("missing") << false << "";
    }
    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, reply);
        TFeedbackService service(status, body);
        THttper poster;
        poster.AddField("Data=x");
        QString got = QStringLiteral("stale");
        QCOMPARE(poster.PostForm(service.Url(), got), success);
        QCOMPARE(got, reply);
    }

    // An empty address posts to the feedback endpoint of the product's settings.
    void emptyUrlUsesTheEndpoint()
    {
        TFeedbackService service(200, "ok");
        TMakerLinks links = DefaultMakerLinks();
        links.FeedbackUrl = service.Url();
        SetMakerLinks(links);
        THttper poster;
        poster.AddField("Data=");
        QString reply;
        QVERIFY(poster.PostForm(QString(), reply));
        QCOMPARE(service.Received.size(), 1);
    }

    // No service on the port, or one that never answers: failure with an empty reply, the
    // latter once the time-out has passed and no later.
    void noAnswer_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("refused") << false;
        QTest::newRow("silent") << true;
    }
    void noAnswer()
    {
        QFETCH(bool, listening);
        QString url;
        std::unique_ptr<TFeedbackService> service;
        if (listening) {
            service = std::make_unique<TFeedbackService>(200, "ok", true);
            url = service->Url();
        } else {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            url = QStringLiteral("http://127.0.0.1:%1/back.asp").arg(probe.serverPort());
        }
        THttper poster;
        QCOMPARE(poster.Timeout(), 15000);
        poster.SetTimeout(400);
        poster.AddField("Data=x");
        QString reply = QStringLiteral("stale");
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!poster.PostForm(url, reply));
        QCOMPARE(reply, QString());
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        if (listening) {
            QVERIFY(clock.elapsed() >= 350);
            QCOMPARE(service->Received.size(), 1);
        }
    }
};

PZ_TEST(THttperTest)
#include "tst_http.moc"
