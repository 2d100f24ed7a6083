// The orders of two copies of one agent's database brought together. The two
// files go apart for real: the agent's file is copied, then orders are
// confirmed in each through the order rules (the same number given in both),
// orders are sent or prepared for the send in one of them, and a customer is
// made in one.

#include "startup/OrderMerge.h"

#include "exchange/ExchangeTestSupport.h"

#include "app/AllTableClasses.h"
#include "core/Clock.h"
#include "datalib/Connection.h"
#include "datalib/DataSource.h"
#include "exchange/Exchange.h"
#include "orders/OrderEntry.h"
#include "platform/SettingsStore.h"
#include "startup/RunContext.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include <map>

using namespace exchangetest;

void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

const QString kAgentCode = QString::fromLatin1(kAgent);

// The orders of a database as the agent sees them: number -> customer, sent.
std::map<QString, QString> ordersOf(datalib::Database& db) {
    std::map<QString, QString> out;
    auto ds = db.OpenDataSource("Ordini", "Completato", "Numero");
    for (ds->RowFirst(); !ds->Eof(); ds->RowNext())
        out[ds->ColValueStr("Numero")] =
            ds->RefKey("Cliente").toString() + (ds->ColValueBool("InviatoSede") ? " inviato" : "");
    return out;
}

QStringList toSend(datalib::Database& db) {
    QStringList out;
    auto ds = exchange::OrdersToSend(db);
    for (ds->RowFirst(); !ds->Eof(); ds->RowNext()) out << ds->ColValueStr("Numero");
    out.sort();
    return out;
}

QString integrity(datalib::Database& db) { return db.conn().integrityProblem(); }

// Each order's rows carry its number; none is left without its order.
void expectRowsFollowTheirOrders(datalib::Database& db) {
    const datalib::SqlValue strays = db.conn().scalar(
        "SELECT count(*) FROM RigheOrdini r LEFT JOIN Ordini o ON o.OID = r.OID_Ordini_Righe "
        "WHERE o.OID IS NULL OR r.NumeroOrdine IS NOT o.Numero");
    EXPECT_EQ(std::get<qint64>(strays), 0);
}

// What an order of `db` refers to is all there.
void expectNoDanglingReference(datalib::Database& db) {
    const datalib::SqlValue dangling = db.conn().scalar(
        "SELECT (SELECT count(*) FROM Ordini o WHERE NOT EXISTS (SELECT 1 FROM Clienti c WHERE c.Codice = "
        "o.Cliente)) + (SELECT count(*) FROM RigheOrdini r WHERE NOT EXISTS (SELECT 1 FROM Articoli a WHERE "
        "a.OID = r.OID_Articoli))");
    EXPECT_EQ(std::get<qint64>(dangling), 0);
}

struct NoQuestions : orders::ArticleEntryHost {
    core::Variant PickArticle(const std::shared_ptr<datalib::DataSource>&) override { return {}; }
    bool AskQuantityEachArticle() const override { return false; }
    void AskRowQuantity() override {}
};

QString firstCode(datalib::Database& db, const QString& table, const QString& filter) {
    auto a = db.OpenDataSource(table, filter, "Codice");
    if (a->DataEmpty()) return {};
    a->RowFirst();
    return a->ColValueStr("Codice");
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString numbersOf(const std::vector<startup::FileOrder>& orders) {
    QStringList out;
    for (const auto& o : orders) out << o.number + (o.sent ? "*" : "");
    return out.join(' ');
}

}  // namespace

// The agent's file and a copy of it that went apart.
class TwoFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        app::registerAllTableClasses();
        previousAgent = startup::runContext().codeAgente;
        startup::runContext().codeAgente = kAgentCode;
        previousSettings = platform::SettingsStore::rootDir();
        platform::SettingsStore::setRootDir(dir.filePath("settings"));
        file = dir.filePath("ZeltOrder_DEMO");
        other = dir.filePath("ZeltOrder_DEMO.recupero-20260312-1000");
        ASSERT_TRUE(QFile::copy(DemoArchive(), file));
        OpenFile f(file);
        f.db->SetSysParam("CodicePostazione", "3");
        customers = Codes(*f.db, "Clienti", "Agenti.Codice='DEMO'");
        plain = firstCode(*f.db, "Articoli", "NOT Categoria.Complementi AND Left(Codice,2)<>'##'");
        complement = firstCode(*f.db, "Articoli", "Categoria.Complementi=True AND Left(Codice,2)<>'##'");
        ASSERT_GE(customers.size(), 8);
        ASSERT_FALSE(plain.isEmpty());
        ASSERT_FALSE(complement.isEmpty());
    }
    void TearDown() override {
        startup::runContext().codeAgente = previousAgent;
        platform::SettingsStore::setRootDir(previousSettings);
    }

    void at(int hour, int minute) { clock.set(QDateTime(QDate(2026, 3, 12), QTime(hour, minute))); }

    // An order confirmed, numbered by its rules; with a complement article
    // too when `mixed`.
    QString confirm(datalib::Database& db, const QString& customer, bool mixed = false) {
        const QString number = WriteOrder(db, customer, plain, 2);
        if (mixed) {
            auto order = db.OpenDataSource("Ordini", "Numero='" + number + "'");
            order->RowFirst();
            NoQuestions host;
            EXPECT_FALSE(
                orders::AddElementByCode(*order->GetReference("Righe"), complement, 1, {}, {}, true, host)
                    .isEmptyOrNull());
        }
        return number;
    }
    // What a send leaves in the file it ran on, head office aside.
    static void markSent(datalib::Database& db, const QString& number) {
        db.Execute("UPDATE Ordini SET InviatoSede=True, NonModificabile=True WHERE Numero='" + number + "'");
    }

    // One morning of two files, every kind of order either may hold. Before
    // they went apart: P, Q (with a complement article) and S. Then in the
    // file A, E and F; in the copy B (A's number), a new customer and C for
    // it (E's number), D (F's number) and S sent, Q prepared for the send
    // (its complement in Qc), G left unconfirmed, P's rows changed.
    struct Morning {
        QString P, Q, S, A, E, F, B, C, D, Qc, G, made;
    };
    Morning wentApart() {
        Morning m;
        {
            OpenFile f(file);
            m.P = confirm(*f.db, customers[0]);
            m.Q = confirm(*f.db, customers[1], true);
            m.S = confirm(*f.db, customers[2]);
        }
        QFile::remove(other);
        EXPECT_TRUE(QFile::copy(file, other));
        {
            OpenFile f(file);
            at(10, 0);
            m.A = confirm(*f.db, customers[3]);
            at(11, 45);
            m.E = confirm(*f.db, customers[4]);
            at(12, 0);
            m.F = confirm(*f.db, customers[5]);
        }
        OpenFile o(other);
        auto& db = *o.db;
        at(10, 30);
        m.B = confirm(db, customers[6]);
        at(10, 50);
        const core::Variant key =
            db.OpenDataSource("Clienti")->InsertFromPairs({"RagioneSociale", "Nuovo SRL"});
        auto customer = db.OpenDataSource("Clienti");
        EXPECT_TRUE(customer->MoveToKey(key));
        m.made = customer->ColValueStr("Codice");
        at(11, 0);
        m.C = confirm(db, m.made);
        at(11, 30);
        m.D = confirm(db, customers[7]);
        markSent(db, m.D);
        markSent(db, m.S);
        at(12, 15);
        auto order = db.OpenDataSource("Ordini", "Numero='" + m.Q + "'");
        order->RowFirst();
        EXPECT_TRUE(exchange::SplitComplementsOrder(*order, nullptr));
        auto split = db.OpenDataSource("Ordini", "Left(Note,5)='SOLO '");
        if (!split->DataEmpty()) {
            split->RowFirst();
            m.Qc = split->ColValueStr("Numero");
        }
        at(12, 30);
        m.G = confirm(db, customers[0]);
        db.Execute("UPDATE Ordini SET Completato=False WHERE Numero='" + m.G + "'");
        db.Execute("UPDATE RigheOrdini SET QuantitàOrdine=9 WHERE NumeroOrdine='" + m.P + "'");
        EXPECT_EQ(m.B, m.A);
        EXPECT_EQ(m.C, m.E);
        EXPECT_EQ(m.D, m.F);
        EXPECT_FALSE(m.Qc.isEmpty());
        at(13, 0);
        return m;
    }

    // After any bringing in: the rows follow their orders, nothing refers to
    // a row the file lacks, every confirmed order not sent is to be sent,
    // the file is whole.
    static void expectSound(datalib::Database& db, const QStringList& waiting) {
        QStringList send = toSend(db);
        for (const QString& n : waiting) EXPECT_TRUE(send.removeOne(n)) << n.toStdString();
        for (const QString& n : send) EXPECT_FALSE(n.startsWith("DEMOR3B")) << n.toStdString();
        expectRowsFollowTheirOrders(db);
        expectNoDanglingReference(db);
        EXPECT_EQ(integrity(db), QString());
    }

    core::FixedClock clock{2026, 3, 12, 9, 0};
    QTemporaryDir dir;
    QString file, other, previousAgent, previousSettings, plain, complement;
    QStringList customers;
    core::ScriptedBoxes boxes;
};

using Kind = startup::BroughtOrder::Kind;

// What bringing in made of an order: its kind, its number before and after.
struct Outcome {
    const char* what;
    Kind kind;
    QString before, after;
};

void expectOutcomes(const startup::OrdersBroughtIn& done, const std::vector<Outcome>& expected) {
    ASSERT_EQ(done.orders.size(), expected.size()) << startup::BroughtInText(done, "x").toStdString();
    for (const Outcome& e : expected) {
        const auto it = std::find_if(
            done.orders.begin(), done.orders.end(),
            [&](const startup::BroughtOrder& b) { return b.kind == e.kind && b.order.number == e.before; });
        ASSERT_NE(it, done.orders.end()) << e.what;
        EXPECT_EQ(it->number, e.after) << e.what;
    }
}

// The copy's orders come into the file. Compared both ways first, neither
// file written; then each order of the copy is in the file once, a number
// taken gives way to the next free one, a sent order keeps its number and is
// not to be sent again, the customer made in the copy comes with its order,
// and the agent is told once.
TEST_F(TwoFiles, TheCopysOrdersComeIntoTheFileEachOnceWithNumbersNeverRepeated) {
    const Morning m = wentApart();
    const QByteArray before = bytesOf(other);
    OpenFile f(file);
    auto& db = *f.db;
    // The file open meanwhile, as at start.
    const startup::OrderComparison seen = startup::CompareOrders(file, other, kAgentCode);
    ASSERT_TRUE(seen.compared()) << seen.problem.toStdString();
    // Oldest first: the complement order has its order's entry date.
    EXPECT_EQ(numbersOf(seen.onlyInFile), QStringList({m.A, m.E, m.F}).join(' '));
    EXPECT_EQ(numbersOf(seen.onlyInOther), QStringList({m.Qc, m.B, m.C, m.D + "*"}).join(' '));
    EXPECT_EQ(numbersOf(seen.furtherInOther), QStringList({m.Q, m.S + "*"}).join(' '));
    EXPECT_TRUE(seen.furtherInFile.empty());
    EXPECT_FALSE(seen.otherAddsNothing());

    const startup::OrdersBroughtIn done = startup::BringInOrders(db, other, kAgentCode);
    EXPECT_EQ(bytesOf(other), before);
    const QString day = m.A.left(8);
    expectOutcomes(
        done, {
                  {"Q prepared in the copy, its complements split off", Kind::Updated, m.Q, m.Q},
                  {"S sent from the copy", Kind::Updated, m.S, m.S},
                  {"Q's complement order", Kind::Added, m.Qc, m.Qc},
                  {"B: the file gives its number to A", Kind::Added, m.B, day + "07"},
                  {"C for the customer made in the copy: E has its number", Kind::Added, m.C, day + "08"},
                  {"D sent from the copy keeps its number", Kind::Added, m.D, m.D},
                  {"F, unsent, yields D's number", Kind::Renumbered, m.F, day + "09"},
              });
    EXPECT_EQ(done.referenced, QStringList({"Clienti " + m.made}));

    const std::map<QString, QString> orders = ordersOf(db);
    EXPECT_EQ(orders.at(m.A), customers[3]);
    EXPECT_EQ(orders.at(day + "07"), customers[6]);
    EXPECT_EQ(orders.at(day + "08"), m.made);
    EXPECT_EQ(orders.at(m.D), customers[7] + " inviato");
    EXPECT_EQ(orders.at(day + "09"), customers[5]);
    EXPECT_EQ(orders.at(m.S), customers[2] + " inviato");
    EXPECT_EQ(f.data.count("Ordini", "Numero='" + m.G + "' AND Cliente.Codice='" + customers[0] + "'"), 0);
    // The file's P as it was; Q with the copy's rows, its complement in Qc.
    EXPECT_EQ(f.data.count("RigheOrdini", "NumeroOrdine='" + m.P + "' AND QuantitàOrdine=9"), 0);
    EXPECT_EQ(f.data.count("RigheOrdini", "NumeroOrdine='" + m.Q + "'"), 1);
    EXPECT_EQ(f.data.count("RigheOrdini", "NumeroOrdine='" + m.Qc + "'"), 1);
    expectSound(db, {m.P, m.Q, m.Qc, m.A, m.E, day + "07", day + "08", day + "09"});

    const QString text = startup::BroughtInText(done, other);
    for (const QString& part :
         {m.B + " del 12/03/2026, cliente " + customers[6], ": ora N. " + day + "07", m.F + " del 12/03/2026",
          ": ora N. " + day + "09", QString("\"Ordini da Inviare\""),
          QString("\"ZeltOrder_DEMO.recupero-20260312-1000\"")})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();

    // Nothing is brought twice, though numbers and identifiers changed.
    EXPECT_TRUE(startup::BringInOrders(db, other, kAgentCode).empty());
    EXPECT_TRUE(startup::CompareOrders(file, other, kAgentCode).otherAddsNothing());
}

// The start may go on with the copy instead: the file's orders come into
// it, each renumbered where the copy gives its number to another order,
// the copy's sent and prepared orders staying as they are.
TEST_F(TwoFiles, TheFilesOrdersComeIntoTheCopyTheStartGoesOnWith) {
    const Morning m = wentApart();
    OpenFile o(other);
    auto& db = *o.db;
    const startup::OrdersBroughtIn done = startup::BringInOrders(db, file, kAgentCode);
    const QString day = m.A.left(8);
    expectOutcomes(done,
                   {
                       {"A: the copy gives its number to B (and 07 to G)", Kind::Added, m.A, day + "08"},
                       {"E: the copy gives its number to C", Kind::Added, m.E, day + "09"},
                       {"F: the copy gives its number to D, sent", Kind::Added, m.F, day + "0A"},
                   });
    EXPECT_TRUE(done.referenced.isEmpty());
    // P changed here is kept as it is here; G stays unconfirmed.
    EXPECT_EQ(o.data.count("RigheOrdini", "NumeroOrdine='" + m.P + "' AND QuantitàOrdine=9"), 1);
    EXPECT_EQ(m.G, day + "07");
    expectSound(db, {m.P, m.Q, m.Qc, m.B, m.C, day + "08", day + "09", day + "0A"});
    EXPECT_TRUE(startup::CompareOrders(other, file, kAgentCode).otherAddsNothing());
}

// A file that is not this agent's own whole database is refused, by both
// the comparison and the bringing in, and nothing of it reaches the file.
TEST_F(TwoFiles, AFileNotTheAgentsOwnIsRefusedWithItsCause) {
    wentApart();
    struct Case {
        const char* what;
        std::function<void(const QString&)> make;
        const char* cause;
    };
    const std::vector<Case> cases{
        {"another agent's database",
         [&](const QString& path) {
             QFile::copy(other, path);
             RawExec(path, "UPDATE ParametriSistema SET Valore='B002' WHERE Nome='CodiceAgente'");
         },
         "è l'archivio dell'Agente B002, non dell'Agente DEMO"},
        {"a text file",
         [](const QString& path) {
             QFile f(path);
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray(8192, 'x'));
         },
         "non si può leggere"},
        {"no file", [](const QString&) {}, "non si può leggere"},
    };
    OpenFile f(file);
    const std::map<QString, QString> was = ordersOf(*f.db);
    for (const Case& c : cases) {
        const QString path =
            dir.filePath(QString("ZeltOrder_DEMO.recupero-%1").arg(c.what).replace(' ', '_'));
        c.make(path);
        const startup::OrderComparison seen = startup::CompareOrders(file, path, kAgentCode);
        EXPECT_TRUE(seen.problem.contains(c.cause)) << c.what << ": " << seen.problem.toStdString();
        EXPECT_TRUE(seen.onlyInOther.empty() && seen.onlyInFile.empty()) << c.what;
        try {
            startup::BringInOrders(*f.db, path, kAgentCode);
            ADD_FAILURE() << c.what << " brought in";
        } catch (const core::AppError& e) {
            EXPECT_TRUE(e.description().contains(c.cause)) << c.what << ": " << e.description().toStdString();
        }
        EXPECT_EQ(ordersOf(*f.db), was) << c.what;
    }
}

// All or nothing: when a number cannot be given (the numbering script says
// why and gives none), nothing of the copy stays in the file, not even the
// customer brought for its order, and the failure names the order.
TEST_F(TwoFiles, ANumberThatCannotBeGivenLeavesTheFileAsItWas) {
    const Morning m = wentApart();
    OpenFile f(file);
    f.db->SetSysParam("CodicePostazione", "");
    const std::map<QString, QString> was = ordersOf(*f.db);
    const long customersBefore = f.data.count("Clienti");
    boxes.clear();
    try {
        startup::BringInOrders(*f.db, other, kAgentCode);
        ADD_FAILURE() << "brought in without numbers";
    } catch (const core::AppError& e) {
        EXPECT_TRUE(e.description().contains("N. " + m.B)) << e.description().toStdString();
    }
    EXPECT_TRUE(boxes.lastText().contains("Postazione Corrente non impostata"))
        << boxes.lastText().toStdString();
    EXPECT_EQ(ordersOf(*f.db), was);
    EXPECT_EQ(f.data.count("Clienti"), customersBefore);
    EXPECT_EQ(f.data.count("Clienti", "Codice='" + m.made + "'"), 0);
    EXPECT_EQ(integrity(*f.db), QString());
}

// The send after a copy is brought in, through the real head office: the
// copy sent some orders (one of them under a number the file gave another
// order meanwhile); once brought in, the file sends only what head office
// lacks, each order exactly once, and head office's orders keep their
// numbers.
class MergedSend : public HeadOfficeTest {
  protected:
    void send(datalib::Database& db) {
        RecordingProgress p;
        exchange::OrderSelection all;
        ASSERT_TRUE(exchange::SendOrders(contextOf(db), &transfer, p, false, all))
            << boxes.lastText().toStdString();
        EXPECT_EQ(boxes.lastText(), "INVIO COMPLETATO.");
    }
};

TEST_F(MergedSend, EveryOrderReachesHeadOfficeExactlyOnce) {
    core::FixedClock clock(2026, 3, 12, 9, 0);
    auto at = [&](int hour, int minute) { clock.set(QDateTime(QDate(2026, 3, 12), QTime(hour, minute))); };
    openLocal(true);
    local->db->SetSysParam("CodicePostazione", "3");
    const QStringList customers = Codes(*local->db, "Clienti", "Agenti.Codice='DEMO'");
    const QStringList articles = Codes(*local->db, "Articoli", "Left(Codice,2)<>'##'");
    const QStringList demoWaiting = toSend(*local->db);
    ASSERT_FALSE(demoWaiting.isEmpty());
    const QString P = WriteOrder(*local->db, customers[0], articles[0], 1);
    closeLocal();
    const QString copy = dir.filePath("ZeltOrder_DEMO.recupero-20260312-1000");
    ASSERT_TRUE(QFile::copy(localFile, copy));

    QString B, D;
    {
        OpenFile c(copy);
        at(10, 30);
        B = WriteOrder(*c.db, customers[1], articles[1], 2);
        at(10, 45);
        D = WriteOrder(*c.db, customers[2], articles[2], 3);
        send(*c.db);
    }
    openLocal(true);
    auto& db = *local->db;
    at(11, 0);
    const QString A = WriteOrder(db, customers[3], articles[3], 4);
    at(11, 15);
    const QString E = WriteOrder(db, customers[4], articles[4], 5);
    ASSERT_EQ(A, B);
    ASSERT_EQ(E, D);

    // The copy's send split the demo's waiting orders: their complement
    // orders, sent, hold the next numbers of the day.
    at(12, 0);
    const startup::OrdersBroughtIn done = startup::BringInOrders(db, copy, kAgentCode);
    auto renumbered = [&](const QString& number) {
        for (const startup::BroughtOrder& b : done.orders)
            if (b.kind == startup::BroughtOrder::Kind::Renumbered && b.order.number == number)
                return b.number;
        return QString();
    };
    const QString newA = renumbered(A), newE = renumbered(E);
    ASSERT_FALSE(newA.isEmpty()) << startup::BroughtInText(done, copy).toStdString();
    ASSERT_FALSE(newE.isEmpty());
    EXPECT_EQ(toSend(db), QStringList({newA, newE}));
    boxes.clear();
    send(db);

    QStringList everyNumber = demoWaiting;
    auto today = db.OpenDataSource("Ordini", "Left(Numero,7)='" + A.left(7) + "'");
    for (today->RowFirst(); !today->Eof(); today->RowNext()) everyNumber << today->ColValueStr("Numero");
    EXPECT_EQ(everyNumber.size(), demoWaiting.size() * 2 + 5);  // their complements, P, B, D, A, E
    expectAtHeadOfficeOnce(everyNumber, &db);
    OpenFile head(server.filePath(QLatin1String(kArchive)));
    const std::map<QString, QString> theirs = ordersOf(*head.db);
    EXPECT_EQ(theirs.at(B), customers[1] + " inviato");
    EXPECT_EQ(theirs.at(D), customers[2] + " inviato");
    EXPECT_EQ(theirs.at(newA), customers[3] + " inviato");
    EXPECT_EQ(theirs.at(newE), customers[4] + " inviato");
    EXPECT_EQ(head.data.count("Ordini", "Left(Numero,7)='" + A.left(7) + "'"), today->RowCount());
    EXPECT_TRUE(toSend(db).isEmpty());
    EXPECT_EQ(integrity(db), QString());
}
