// Importing an archive into the agent's database on a disk that fills up:
// the commit of the rows fails, which is told, nothing of them is stored and
// no transaction is left; once there is room the same import stores them all.

#include "ExchangeTestSupport.h"

#include "app/AllTableClasses.h"
#include "core/AppError.h"
#include "exchange/ArchiveFile.h"
#include "startup/modDatabase.h"
#include "support/SmallDisk.h"

using namespace exchangetest;

namespace {

TEST(ImportDiskFull, AnImportRefusedByAFullDiskStoresNothingAndTheNextStoresAll) {
    app::registerAllTableClasses();
    testsupport::SmallDisk disk(16 * 1024 * 1024);
    ASSERT_TRUE(disk.isMounted());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // The archive: another database's customers, saved as the save command does.
    const QString archive = dir.filePath(QStringLiteral("Clienti.mdb"));
    {
        OpenFile other(dir.filePath(QStringLiteral("ZeltOrder_ALTRO")), true);
        auto customers = other.db->OpenDataSource(QStringLiteral("Clienti"));
        for (int i = 0; i < 200; ++i)
            customers->InsertFromPairs({core::Variant(QStringLiteral("Codice")),
                                        core::Variant(QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0'))),
                                        core::Variant(QStringLiteral("RagioneSociale")),
                                        core::Variant(QStringLiteral("Cliente numero %1").arg(i))});
        auto view = other.db->OpenDataSource(QStringLiteral("Clienti"));
        ASSERT_TRUE(exchange::ExportView(*view, archive, nullptr));
    }

    const QString file = disk.path() + QStringLiteral("/ZeltOrder_DEMO");
    OpenFile local(file, true);
    auto import = [&]() -> QString {
        try {
            exchange::ImportArchive from(archive, *local.db, startup::DatabasePassword());
            auto rows = from.Rows(QStringLiteral("Clienti"));
            auto target = local.db->OpenDataSource(QStringLiteral("Clienti"));
            return exchange::ImportRows(*local.db, *rows, *target, nullptr) ? QString()
                                                                            : QStringLiteral("fermata");
        } catch (const core::AppError& e) {
            return e.description();
        }
    };
    const QString stored = QStringLiteral("SELECT count(*) FROM Clienti WHERE Codice LIKE 'C0%'");

    disk.fill();
    EXPECT_TRUE(import().startsWith(QStringLiteral("Spazio su disco esaurito")));
    EXPECT_FALSE(local.db->InTransaction());
    EXPECT_EQ(testsupport::StoredScalar(file, stored.toUtf8().constData()), QStringLiteral("0"));

    disk.release();
    EXPECT_EQ(import(), QString());
    EXPECT_FALSE(local.db->InTransaction());
    EXPECT_EQ(testsupport::StoredScalar(file, stored.toUtf8().constData()), QStringLiteral("200"));
    EXPECT_EQ(testsupport::StoredScalar(file, "PRAGMA integrity_check"), QStringLiteral("ok"));
}

}  // namespace
