/*
 * Holds the database definition factory and the password, releases the engine, and runs two
 * start-up steps on the open database: checking the agent and workstation recorded in it, and
 * updating the last-access date. These steps use runContext's database, so it must be open before
 * they are called. ReleaseEngine resets both the engine and the database in the context.
 */
#include "startup/modDatabase.h"

#include "core/Clock.h"
#include "core/ItalianText.h"
#include "core/Prompt.h"
#include "datalib/DataSource.h"
#include "datalib/Database.h"
#include "datalib/Engine.h"
#include "startup/Common.h"
#include "startup/OSWinUtil.h"
#include "startup/RunContext.h"
#include "startup/ShowError.h"
#include "startup/modGlobal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace startup {

namespace {

// Function-local static: a single factory for the program, built on first use and replaced by
// SetDatabaseDefinition.
DefinitionFactory& definitionFactory() {
    static DefinitionFactory factory;
    return factory;
}

}  // namespace

std::unique_ptr<datalib::itfDefDatabase> NewDatabaseDefinition() {
    // An empty factory gives nullptr instead of being called.
    return definitionFactory() ? definitionFactory()() : nullptr;
}

QString DatabasePassword() {
    // Kept scrambled in the program; unscrambled when needed.
    static const QString kScrambled = QStringLiteral("-6:924");
    return ScrambleString(kScrambled, true);
}

void SetDatabaseDefinition(DefinitionFactory factory) { definitionFactory() = std::move(factory); }

bool ReleaseEngine() {
    RunContext& g = runContext();
    if (g.engine) {
        try {
            // A refused close returns false and leaves both the engine and the database in place.
            if (!g.engine->Close(0)) return false;
            g.engine->Release(true);
        } catch (const std::exception&) {
            // Closing never stops the program; the file is released with the engine.
        }
        // Reached even after an exception from Close or Release, so the engine is always dropped.
        g.engine.reset();
    }
    g.database.reset();
    return true;
}

void CheckAgentAndWorkstation(const QString& agent, int workstation) {
    datalib::Database& db = *runContext().database;

    const QString dbAgent = db.GetSysParam(QStringLiteral("CodiceAgente"), QString());
    // An empty recorded code is accepted without asking and set below. A different code asks, with
    // No as the default button, and any answer other than Yes raises an error.
    if (dbAgent != agent && !dbAgent.isEmpty()) {
        const int answer =
            core::messageBox(QStringLiteral("Il codice dell'Agente impostato nel database (") + dbAgent +
                                 QStringLiteral(") non corrisponde a quello configurato (") + agent +
                                 QStringLiteral("), continuare ?"),
                             core::kYesNo | core::kExclamation | core::kDefaultButton2);
        if (answer != core::kAnswerYes)
            RaiseGenericError("DATABASE", QStringLiteral("Operazione annullata."));
    }

    // The agent's row must be there before anything is written.
    auto agents = db.OpenDataSource(QStringLiteral("Agenti"),
                                    QStringLiteral("Codice = ") + db.FormatStringForQuery(agent));
    if (agents->DataEmpty())
        RaiseGenericError("DATABASE", QStringLiteral("I dati dell'Agente (") + agent +
                                          QStringLiteral(") non sono presenti in archivio"));
    agents->RowFirst();

    // Agent code, workstation code and workstation row are written all or nothing: any failure
    // rolls back and rethrows.
    db.BeginTrans();
    try {
        if (dbAgent != agent) db.SetSysParam(QStringLiteral("CodiceAgente"), agent);
        const QString station = QString::number(workstation);
        // Written only when it differs, which avoids a needless write on every start.
        if (db.GetSysParam(QStringLiteral("CodicePostazione"), QString()) != station)
            db.SetSysParam(QStringLiteral("CodicePostazione"), station);

        auto stations = agents->GetReference(QStringLiteral("PostazioniInstallate"),
                                             QStringLiteral("Progressivo = ") + station);
        // A workstation row is added only when the agent has none with this Progressivo, with a
        // placeholder description.
        if (stations->DataEmpty()) {
            stations->AddNew();
            stations->SetColValue(QStringLiteral("Progressivo"), std::int32_t(workstation));
            stations->SetColValue(QStringLiteral("Descrizione"), QStringLiteral("[ nuovo ]"));
            stations->Save();
        }
        db.CommitTrans();
    } catch (...) {
        db.Rollback();
        throw;
    }
}

void UpdateDataUltimoAccesso() {
    datalib::Database& db = *runContext().database;
    const QString stored = db.GetSysParam(QStringLiteral("DataUltimoAccesso"), QStringLiteral("01/01/2004"));
    const QDate today = core::Clock::today().toQDate();
    // A text that is no date counts as long ago.
    const auto last = core::italian::parseDate(stored.trimmed());
    // A stored date later than today, as when the clock was set back, is kept. An equal, earlier
    // or unreadable date is replaced by today.
    if (last && last->toQDate() > today) return;
    db.SetSysParam(QStringLiteral("DataUltimoAccesso"),
                   core::italian::formatDateOnly(core::Date::fromQDate(today)));
}

}  // namespace startup
