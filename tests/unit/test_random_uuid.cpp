/*
 * Checks version 4 UUIDs in two steps. Fixed bytes go through uuidV4Text, where the exact text is
 * known; then a large sample from newRandomUuid is examined for form, uniqueness and spread of
 * digits.
 */
#include "platform/random_uuid.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUuid>

using namespace pantalla;
using namespace Qt::StringLiterals;

class RandomUuidTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void canonicalText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // Byte 6 becomes 40 and byte 8 becomes 80 hexadecimal, which are the forced bits alone.
        QTest::newRow("zeros") << QByteArray(16, '\0') << u"00000000-0000-4000-8000-000000000000"_s;
        // Here ff becomes 4f in byte 6 and bf in byte 8: four bits are replaced in one, two in the
        // other.
        QTest::newRow("ones") << QByteArray(16, '\xff')
                              << u"ffffffff-ffff-4fff-bfff-ffffffffffff"_s;
        QTest::newRow("counting") << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f")
                                  << u"00010203-0405-4607-8809-0a0b0c0d0e0f"_s;
    }

    // The version nibble and the variant bits are forced; every other bit is kept.
    void canonicalText() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        UuidBytes array{};
        // The copy checks no bounds, so a row may not hold more bytes than the array.
        std::copy(bytes.begin(), bytes.end(), array.begin());
        QCOMPARE(uuidV4Text(array), expected);
    }

    // New identifiers are version 4, lower case, all different, and vary in every
    // position that is not fixed by the format.
    void newIdentifiersAreRandomVersion4() {
        static const QRegularExpression form(
            u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);
        QSet<QString> seen;
        QList<QSet<QChar>> valuesAt(36);
        for (int i = 0; i < 2000; ++i) {
            const QString id = newRandomUuid();
            QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
            const QUuid parsed(id);
            QCOMPARE(parsed.version(), QUuid::Random);
            QCOMPARE(parsed.variant(), QUuid::DCE);
            seen.insert(id);
            for (int position = 0; position < 36; ++position) {
                valuesAt[position].insert(id[position]);
            }
        }
        QCOMPARE(seen.size(), 2000);
        for (int position = 0; position < 36; ++position) {
            // Hyphens and the version digit have one value, the variant digit has four (8, 9, a,
            // b), the rest sixteen. With 2000 samples, a missing digit by chance is practically
            // impossible.
            const qsizetype expected = QList<int>{8, 13, 18, 23}.contains(position) ? 1
                                       : position == 14                             ? 1
                                       : position == 19                             ? 4
                                                                                    : 16;
            QCOMPARE(valuesAt[position].size(), expected);
        }
    }
};

QTEST_GUILESS_MAIN(RandomUuidTest)
#include "test_random_uuid.moc"
