/*
 * Implements the temporary test database. The constructor chooses the file, makes an engine,
 * creates the file if asked, then calls reopen, which opens the engine and then the database over
 * it with the chosen definition and sink. close releases the database before closing the engine,
 * and reopen starts with close, so the same path serves both the first open and later ones. The
 * query and insert helpers all go through open, which opens a data source on the current database.
 */
#include "AgentDatabase.h"

#include "core/AppError.h"
#include "schema/DB.h"

#include <sqlite3.h>
#include <vector>

namespace testsupport {

void RecordingSink::OnQueryMessage(int, int, QString& question, bool& answer) {
    questions << question;
    bool yes = yesWhenEmpty;
    // Queued answers are used in order; only once the queue is empty does yesWhenEmpty decide.
    if (!answers.empty()) {
        yes = answers.front();
        answers.pop_front();
    }
    // The library reads false as Yes.
    answer = !yes;
}

AgentDatabase::AgentDatabase() : AgentDatabase(Options{}) {}

AgentDatabase::AgentDatabase(Options options) : options_(std::move(options)) {
    // dir_ is declared before file_, so the temporary folder already exists when the default path
    // is built from it.
    file_ = options_.file.isEmpty() ? dir_.filePath(QStringLiteral("ZeltOrder_TEST")) : options_.file;
    engine_ = std::make_shared<datalib::Engine>();
    // The file is created only when the options ask for it; otherwise Open expects the file to be
    // there already.
    if (options_.create) engine_->Create(3, file_, QString(), options_.password);
    reopen();
}

AgentDatabase::~AgentDatabase() { close(); }

void AgentDatabase::close() {
    // The database is dropped before its engine closes.
    db_.reset();
    engine_->Close();
}

void AgentDatabase::reopen() {
    close();
    engine_->Open(3, file_, QString(), options_.password);
    // With withSink false the library gets no sink, and its questions go unrecorded.
    datalib::itfNotifyEvent* sink = options_.withSink ? &sink_ : nullptr;
    if (options_.definition) {
        db_ = datalib::Application::OpenDatabase(*engine_, *options_.definition, options_.application, sink);
    } else {
        schema::DB definition;
        db_ = datalib::Application::OpenDatabase(*engine_, definition, options_.application, sink);
    }
}

std::shared_ptr<datalib::DataSource> AgentDatabase::open(const QString& table, const QString& filter,
                                                         const QString& sort) {
    return db_->OpenDataSource(table, filter, sort);
}

long AgentDatabase::count(const QString& table, const QString& filter) {
    return open(table, filter)->RowCount();
}

std::shared_ptr<datalib::DataSource> AgentDatabase::row(const QString& table, const QString& filter) {
    auto ds = open(table, filter);
    // An empty result throws with the table and filter in the message; otherwise the source is
    // placed on its first row.
    if (ds->DataEmpty())
        throw core::AppError(1, QStringLiteral("test"),
                             QStringLiteral("nessuna riga ") + table + ": " + filter);
    ds->RowFirst();
    return ds;
}

core::Variant AgentDatabase::insert(const QString& table,
                                    std::initializer_list<std::pair<const char*, core::Variant>> pairs) {
    // Flattens the pairs into alternating name and value, the shape InsertFromPairs takes. For
    // example, {{"Codice","C1"}} becomes ["Codice", "C1"].
    std::vector<core::Variant> flat;
    for (const auto& [name, value] : pairs) {
        flat.emplace_back(QString::fromUtf8(name));
        flat.push_back(value);
    }
    return open(table)->InsertFromPairs(flat);
}

}  // namespace testsupport
