#include "support/process_run.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace pantalla::test;
using namespace Qt::StringLiterals;

namespace {

ProcessRun check(const QStringList& arguments, const QByteArray& input = {}) {
    return runProcess(qEnvironmentVariable("PANTALLA_CHECK"), arguments, input);
}

QString fixture(const QString& name) {
    return qEnvironmentVariable("PANTALLA_FIXTURES") + u'/' + name;
}

QByteArray readFixture(const QString& name) {
    QFile file(fixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class PantallaCheckTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void acceptedDocumentPrintsItsRecords_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("file") << QStringList{fixture(u"worked_example.json"_s)} << QByteArray();
        QTest::newRow("standard input")
            << QStringList{u"-"_s} << readFixture(u"worked_example.json"_s);
    }

    void acceptedDocumentPrintsItsRecords() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        const ProcessRun run = check(arguments, input);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        const QJsonDocument printed = QJsonDocument::fromJson(run.out);
        QVERIFY(printed.isObject());
        QCOMPARE(printed, QJsonDocument::fromJson(readFixture(u"worked_example.records.json"_s)));
        QVERIFY(run.out.contains("\"y\": 100.0"));  // a real stays a real
    }

    void refusedDocuments_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QByteArray>("error");
        QByteArray example = readFixture(u"worked_example.json"_s);
        QTest::newRow("broken rule")
            << QByteArray(example).replace("\"duration_in_secs\": 5", "\"duration_in_secs\": 5.0")
            << QByteArray(
                   "template.sections[0].playlist.elements[1].duration_in_secs: expected an "
                   "integer, found a real");
        QTest::newRow("not JSON") << QByteArray("{\"id\": ")
                                  << QByteArray("document: not valid JSON");
        QTest::newRow("root an array")
            << QByteArray("[]") << QByteArray("document: expected an object, found an array");
        QTest::newRow("not UTF-8")
            << QByteArray("{\"id\": \"\xe9\"}") << QByteArray("document: not valid JSON");
        QTest::newRow("number beyond a double")
            << QByteArray("{\"id\": 1e400}") << QByteArray("document: not valid JSON");
        QTest::newRow("nested 100000 deep")
            << QByteArray(100000, '[') << QByteArray("document: nested more than 100 levels");
    }

    void refusedDocuments() {
        QFETCH(QByteArray, document);
        QFETCH(QByteArray, error);
        const ProcessRun run = check({u"-"_s}, document);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.contains(error), run.err.constData());
    }

    void unusableInvocations_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no argument") << QStringList{};
        QTest::newRow("two arguments") << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("missing file") << QStringList{u"/nonexistent/display.json"_s};
        QTest::newRow("a folder") << QStringList{QDir::tempPath()};
    }

    void unusableInvocations() {
        QFETCH(QStringList, arguments);
        const ProcessRun run = check(arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QVERIFY(!run.err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(PantallaCheckTest)
#include "test_pantalla_check.moc"
