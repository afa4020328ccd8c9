// A second program over the display identifier store, for tests that restart:
//   store_probe get        prints the stored identifier, or "(none)"
//   store_probe save ID    stores ID
#include "support/task_outcome.h"
#include "utils/local_storage_util.h"

#include <QCoreApplication>

#include <cstdio>

using namespace pantalla;

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 2 && arguments[1] == QLatin1String("get")) {
        const auto read = test::outcomeOf(LocalStorageUtil::getDisplayId());
        const QString shown =
            read.value ? read.value->value_or(QStringLiteral("(none)")) : read.failure;
        std::printf("%s\n", shown.toUtf8().constData());
        return read.value ? 0 : 1;
    }
    if (arguments.size() == 3 && arguments[1] == QLatin1String("save")) {
        return test::outcomeOf(LocalStorageUtil::saveDisplayId(arguments[2])).value ? 0 : 1;
    }
    std::fprintf(stderr, "usage: store_probe get | store_probe save ID\n");
    return 2;
}
