#pragma once
// Orders written into an agent's database file through the order rules, as
// the order window writes them: one a customer of the agent, each with one
// article, a minute apart from `start` (the numbering script numbers them).

#include "app/AllTableClasses.h"
#include "core/Clock.h"
#include "datalib/DataSource.h"
#include "datalib/Database.h"
#include "datalib/Engine.h"
#include "orders/OrderEntry.h"
#include "schema/DB.h"
#include "startup/modDatabase.h"

#include <QDateTime>
#include <QString>

namespace benchsupport {

struct WrittenOrders {
    QString agent;
    int first = 0;  // the first customer and article, in code order
    int count = 0;
    QDateTime start;
    bool confirmed = true;  // Completato set, as Conferma sets it
    QString workstation;    // CodicePostazione set first, when given
};

inline void WriteOrders(const QString& file, const WrittenOrders& what) {
    struct NoQuestions : orders::ArticleEntryHost {
        core::Variant PickArticle(const std::shared_ptr<datalib::DataSource>&) override { return {}; }
        bool AskQuantityEachArticle() const override { return false; }
        void AskRowQuantity() override {}
    } host;
    datalib::Engine engine;
    engine.Open(3, file, QString(), startup::DatabasePassword());
    schema::DB definition;
    auto db = datalib::Application::OpenDatabase(engine, definition, QStringLiteral("bench"), nullptr);
    if (!what.workstation.isEmpty()) db->SetSysParam(QStringLiteral("CodicePostazione"), what.workstation);
    auto customers =
        db->OpenDataSource(QStringLiteral("Clienti"), QStringLiteral("Agenti.Codice='%1'").arg(what.agent),
                           QStringLiteral("Codice"));
    auto articles = db->OpenDataSource(QStringLiteral("Articoli"), QStringLiteral("Left(Codice,2)<>'##'"),
                                       QStringLiteral("Codice"));
    customers->MoveTo(what.first);
    articles->MoveTo(what.first);
    for (int i = 0; i < what.count; ++i, customers->RowNext(), articles->RowNext()) {
        core::FixedClock clock(what.start.addSecs(60 * i));
        auto orders = db->OpenDataSource(QStringLiteral("Ordini"));
        const core::Variant key =
            orders->InsertFromPairs({core::Variant(QStringLiteral("Cliente")),
                                     core::Variant(customers->ColValueStr(QStringLiteral("Codice")))});
        orders->MoveToKey(key);
        orders::AddElementByCode(*orders->GetReference(QStringLiteral("Righe")),
                                 articles->ColValueStr(QStringLiteral("Codice")), 2, {}, {}, true, host);
        if (what.confirmed) {
            orders->SetColValue(QStringLiteral("Completato"), true);
            orders->Save();
        }
    }
    db.reset();
    engine.Close();
}

}  // namespace benchsupport
