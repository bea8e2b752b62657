// Stands in for udisks2 on a bus of its own, for the tests of the ways udisks2 fails: every call
// goes on to the real udisks2 on the system bus and its answer comes back, except the one fault
// the relay was told to make.
//   kvr_test_udisks_relay <bus address> [fail <Method> <error name> <message>] [vanish <Method>]
// fail: that method is answered with that error, as udisks2 or its policy would answer it.
// vanish: the relay ends without answering when that method comes, as a daemon that dies in the
// middle of a request.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <cstdio>
#include <unistd.h>

namespace {

class Relay : public QDBusVirtualObject {
public:
    QString failOn, errorName, errorMessage, vanishOn;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        if (message.member() == vanishOn)
            ::_exit(0);
        if (message.member() == failOn) {
            connection.send(message.createErrorReply(errorName, errorMessage));
            return true;
        }
        QDBusMessage forward = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.UDisks2"), message.path(),
                                                              message.interface(), message.member());
        forward.setArguments(message.arguments());
        const QDBusMessage reply = QDBusConnection::systemBus().call(forward, QDBus::Block, 60 * 60 * 1000);
        connection.send(reply.type() == QDBusMessage::ErrorMessage
                            ? message.createErrorReply(reply.errorName(), reply.errorMessage())
                            : message.createReply(reply.arguments()));
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    Relay relay;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i) == QStringLiteral("fail") && i + 3 < args.size()) {
            relay.failOn = args.at(i + 1);
            relay.errorName = args.at(i + 2);
            relay.errorMessage = args.at(i + 3);
            i += 3;
        } else if (args.at(i) == QStringLiteral("vanish") && i + 1 < args.size()) {
            relay.vanishOn = args.at(++i);
        }
    }
    QDBusConnection bus = QDBusConnection::connectToBus(args.first(), QStringLiteral("relay"));
    if (!bus.isConnected()
        || !bus.registerVirtualObject(QStringLiteral("/org/freedesktop/UDisks2"), &relay, QDBusConnection::SubPath)
        || !bus.registerService(QStringLiteral("org.freedesktop.UDisks2")))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
