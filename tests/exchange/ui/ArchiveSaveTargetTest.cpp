// "Salva in archivio" pointed at the agent's own database: its file, a link
// to it, its log or a companion not there yet is refused plainly before
// anything is written; the database and its log stay byte for byte, with
// the orders committed in the log. Beside another database's companions the
// archive is not saved either, and they are not removed. A name that is a
// link keeps it: the archive replaces the file at its end.

#include "../ExchangeTestSupport.h"

#include "app/AllTableClasses.h"
#include "core/Prompt.h"
#include "datalib/DataSource.h"
#include "exchange/ui/ExchangeCommands.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "startup/RunContext.h"
#include "startup/ui/frmMessage.h"
#include "support/RawSqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

using namespace exchangetest;
using testsupport::bytesOf;
using testsupport::StoredScalar;

namespace {

class ArchiveSaveTargetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app::registerAllTableClasses();
        previousAgent = startup::runContext().codeAgente;
        startup::runContext().codeAgente = QLatin1String(kAgent);
        previousSettings = platform::SettingsStore::rootDir();
        platform::SettingsStore::setRootDir(dir.filePath(QStringLiteral("settings")));
        platform::setDataDirOverride(dir.filePath(QStringLiteral("dati")));
        previousChooser = exchange::ArchiveFileChooser();
        exchange::ArchiveFileChooser() = [this](bool, QWidget*) { return chosen; };
        ASSERT_TRUE(QFile::copy(DemoArchive(), agentFile));
        local = std::make_unique<OpenFile>(agentFile);
        startup::runContext().database = local->db;
        main.show();
    }
    void TearDown() override {
        startup::runContext().database.reset();
        // What the close would tell of a database taken from under it.
        core::ScriptedBoxes boxes;
        local.reset();
        EXPECT_TRUE(boxes.shown().empty()) << boxes.lastText().toStdString();
        exchange::ArchiveFileChooser() = previousChooser;
        platform::setDataDirOverride(QString());
        platform::SettingsStore::setRootDir(previousSettings);
        startup::runContext().codeAgente = previousAgent;
    }

    // The folder's files, hidden ones included.
    QStringList files() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    QTemporaryDir dir;
    const QString agentFile = dir.filePath(QStringLiteral("ZeltOrder_DEMO"));
    std::unique_ptr<OpenFile> local;
    QString chosen;  // what the file dialog answers
    std::function<QString(bool, QWidget*)> previousChooser;
    QString previousAgent, previousSettings;
    QWidget main;
};

}  // namespace

TEST_F(ArchiveSaveTargetTest, TheAgentsOwnDatabaseIsRefusedAndLeftAsItWas) {
    // Orders committed and not yet copied from the log into the file.
    const QStringList customers = Codes(*local->db, "Clienti", "Agenti.Codice='DEMO'");
    const QStringList articles = Codes(
        *local->db, "Articoli", "NOT Disabilitato AND NOT Categoria.Complementi AND Left(Codice,2)<>'##'");
    ASSERT_GE(customers.size(), 2);
    ASSERT_FALSE(articles.isEmpty());
    const QStringList written{WriteOrder(*local->db, customers[0], articles.front(), 2),
                              WriteOrder(*local->db, customers[1], articles.front(), 5)};
    const QStringList orders = UnsentOrders(*local->db) + SentOrders(*local->db);
    const QString wal = agentFile + QStringLiteral("-wal");
    ASSERT_TRUE(QFile::exists(wal));
    ASSERT_GT(QFileInfo(wal).size(), 0);
    const QByteArray database = bytesOf(agentFile), log = bytesOf(wal);
    ASSERT_TRUE(QFile::link(agentFile, dir.filePath(QStringLiteral("collegamento.mdb"))));
    ASSERT_TRUE(QFile::link(wal, dir.filePath(QStringLiteral("registro.mdb"))));
    const QStringList before = files();

    const struct Case {
        const char* name;
        QString file;
    } cases[] = {
        {"the database", agentFile},
        {"a link to it", dir.filePath(QStringLiteral("collegamento.mdb"))},
        {"its log", wal},
        {"a link to its log", dir.filePath(QStringLiteral("registro.mdb"))},
        {"its journal, not there", agentFile + QStringLiteral("-journal")},
        {"by another way", dir.filePath(QStringLiteral("dati/../ZeltOrder_DEMO"))},
    };
    QDir().mkpath(dir.filePath(QStringLiteral("dati")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::ScriptedBoxes boxes;
        chosen = c.file;
        exchange::mnuSave(&main, local->db->OpenDataSource(QStringLiteral("Clienti")));
        EXPECT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.lastText(),
                  QStringLiteral("Il file \"%1\" è l'archivio dei dati in uso in questo momento, o uno dei "
                                 "file che lo accompagnano: la vista non viene salvata su di esso. Scegliere "
                                 "un altro nome.")
                      .arg(QFileInfo(c.file).fileName()));
        EXPECT_FALSE(startup::frmMessage::IsLoaded());
        EXPECT_EQ(bytesOf(agentFile), database);
        EXPECT_EQ(bytesOf(wal), log);
        EXPECT_EQ(files(), before);
        EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("collegamento.mdb"))).isSymLink());
    }
    // Every order is there, for the program and for any reader of the file.
    EXPECT_EQ(UnsentOrders(*local->db) + SentOrders(*local->db), orders);
    for (const QString& number : written) {
        EXPECT_FALSE(OrderState(*local->db, number).isEmpty()) << number.toStdString();
        EXPECT_EQ(StoredScalar(agentFile,
                               QStringLiteral("SELECT count(*) FROM Ordini WHERE Numero = '%1'").arg(number)),
                  QStringLiteral("1"));
    }
}

TEST_F(ArchiveSaveTargetTest, AnotherDatabasesCompanionsAreNeitherRemovedNorSavedBeside) {
    const QString other = dir.filePath(QStringLiteral("altro.mdb"));
    const QByteArray older("un archivio"), itsLog("il suo registro");
    for (const auto& [file, bytes] : {std::pair{other, older}, std::pair{other + "-wal", itsLog}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QStringList before = files();
    core::ScriptedBoxes boxes;
    chosen = other;
    exchange::mnuSave(&main, local->db->OpenDataSource(QStringLiteral("Clienti")));
    EXPECT_EQ(
        boxes.lastText(),
        QStringLiteral("Accanto al file \"altro.mdb\" si trovano i file di lavoro di un altro archivio "
                       "(altro.mdb-wal), forse ancora in uso: il programma non li elimina e non vi salva "
                       "la vista. Scegliere un altro nome."));
    EXPECT_EQ(bytesOf(other), older);
    EXPECT_EQ(bytesOf(other + "-wal"), itsLog);
    EXPECT_EQ(files(), before);

    // A link keeps its place: the archive replaces the file at its end.
    const QString real = dir.filePath(QStringLiteral("vero.mdb"));
    const QString link = dir.filePath(QStringLiteral("scorciatoia.mdb"));
    ASSERT_TRUE(QFile::copy(other, real));
    ASSERT_TRUE(QFile::link(real, link));
    boxes.clear();
    chosen = link;
    exchange::mnuSave(&main, local->db->OpenDataSource(QStringLiteral("Clienti")));
    EXPECT_TRUE(boxes.shown().empty()) << boxes.lastText().toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(StoredScalar(real, "SELECT count(*) > 0 FROM Clienti"), QStringLiteral("1"));
}
