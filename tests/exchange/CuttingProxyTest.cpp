// The cutting proxy's stale copies on a kept-alive connection: a client has
// the whole old copy at once, while the server's own body of that answer may
// still be on its way; the next request then comes before the proxy has
// dropped the rest of it. Each answer is replaced or passed on by its own
// request, whatever is still being dropped of the one before.

#include "tools/headoffice/CuttingProxy.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace {

// A server that holds back the second half of its first answer until the
// next request is there, then sends it with the next answer whole.
class LaggingServer {
  public:
    LaggingServer() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            peer_ = server_.nextPendingConnection();
            QObject::connect(peer_, &QTcpSocket::readyRead, [this] { serve(); });
        });
    }
    quint16 port() const { return server_.serverPort(); }
    static QByteArray body(int n) { return QByteArray(4000, char('a' + n)); }

  private:
    static QByteArray head(int n) {
        return "HTTP/1.1 200 OK\r\nETag: \"tag" + QByteArray::number(n) +
               "\"\r\nContent-Length: " + QByteArray::number(body(n).size()) + "\r\n\r\n";
    }
    void serve() {
        received_ += peer_->readAll();
        for (qsizetype end; (end = received_.indexOf("\r\n\r\n")) >= 0;) {
            received_.remove(0, end + 4);
            if (++requests_ == 1) {
                peer_->write(head(1) + body(1).left(100));
            } else {
                peer_->write(body(1).mid(100) + head(requests_) + body(requests_));
            }
        }
    }
    QTcpServer server_;
    QTcpSocket* peer_ = nullptr;
    QByteArray received_;
    int requests_ = 0;
};

// Runs the event loop until `done` (a bound for a hang only).
bool runUntil(const std::function<bool()>& done) {
    const QDeadlineTimer bound(30000);
    while (!done() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

// One GET on the connection: the body of its answer.
QByteArray get(QTcpSocket& socket) {
    socket.write("GET /archivio HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray in;
    qsizetype headEnd = -1;
    qint64 length = -1;
    runUntil([&] {
        in += socket.readAll();
        if (headEnd < 0 && (headEnd = in.indexOf("\r\n\r\n")) >= 0) {
            for (const QByteArray& line : in.left(headEnd).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
        }
        return headEnd >= 0 && length >= 0 && in.size() >= headEnd + 4 + length;
    });
    EXPECT_TRUE(in.startsWith("HTTP/1.1 200 OK\r\n")) << in.left(200).toStdString();
    EXPECT_TRUE(headEnd >= 0 && length >= 0) << in.left(200).toStdString();
    EXPECT_EQ(in.size(), headEnd + 4 + length) << "bytes beyond the answer";
    return in.mid(headEnd + 4);
}

}  // namespace

TEST(CuttingProxyTest, EachAnswerIsStaleOrNotByItsOwnRequest) {
    const QByteArray old(3000, 'o');
    const struct {
        const char* name;
        int times;
        QByteArray second;  // what the second GET gets
    } cases[] = {
        {"every answer stale", -1, old},
        {"only the first", 1, LaggingServer::body(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaggingServer server;
        headoffice::CuttingProxy proxy(server.port());
        proxy.serveStale(old, c.times);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, proxy.port());
        ASSERT_TRUE(runUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        EXPECT_EQ(get(socket), old);
        EXPECT_EQ(get(socket), c.second);
    }
}
