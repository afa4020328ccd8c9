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
        const auto read = test::finish(LocalStorageUtil::getDisplayId());
        const QString shown = read.error.isEmpty() ? read.value->value_or(QStringLiteral("(none)")) : read.error;
        std::printf("%s\n", shown.toUtf8().constData());
        return read.error.isEmpty() ? 0 : 1;
    }
    if (arguments.size() == 3 && arguments[1] == QLatin1String("save")) {
        return test::finish(LocalStorageUtil::saveDisplayId(arguments[2])).error.isEmpty() ? 0 : 1;
    }
    std::fprintf(stderr, "usage: store_probe get | store_probe save ID\n");
    return 2;
}
