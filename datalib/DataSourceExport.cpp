// Export of a data source's rows to a file: an HTML table (kind 2) or text
// with one row a line and the values separated by ";" (any other kind).

#include "datalib/Connection.h"
#include "datalib/DataSet.h"
#include "datalib/DataSource.h"
#include "datalib/Database.h"

#include "datalib/DataSourceParts.h"
#include "datalib/Errors.h"
#include "datalib/Interfaces.h"
#include "platform/SafeFile.h"

namespace datalib {

namespace {

// Quotes only when the value holds ';', '"', CR or LF, doubling inner quotes: a"b;c becomes
// "a""b;c". Other values pass unchanged. s is taken by value, so replace edits the copy.
QString csvField(QString s) {
    if (s.contains(QLatin1Char(';')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n')) ||
        s.contains(QLatin1Char('\r')))
        return QLatin1Char('"') + s.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    return s;
}

// Escapes first, then turns line breaks into <br>. "\r\n" is replaced before the lone characters,
// so a CR LF pair gives one <br>, not two.
QString htmlCell(const QString& s) {
    QString out = s.toHtmlEscaped();
    out.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    out.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    out.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return out;
}

}  // namespace

// Names in fields are split on commas, empty pieces skipped, trimmed and dropped when the data
// source lacks them. The layout's own spelling is kept. When none survive, every column but OID
// and link columns is exported. Only kind 2 gives HTML.
RowExporter::RowExporter(DataSource& ds, const QString& file, int kind, const QString& fields)
    : ds_(ds), file_(file), html_(kind == 2) {
    // The columns: those listed (names of the data source), else every column but the links.
    for (const QString& f : fields.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (ds.ColExist(f.trimmed())) names_ << (*ds.layout_)[size_t(ds.colIndex(f.trimmed()))].name;
    if (names_.isEmpty())
        for (const RowLayout::Column& c : ds.layout_->columns())
            if (c.kind != RowLayout::Kind::OID && c.kind != RowLayout::Kind::Link) names_ << c.name;
}

// Writes the header row, then walks rows 0..RowCount-1 by moving the data source's own cursor. It
// returns the number of rows written; rows that aren't valid are not counted.
long RowExporter::run(itfProgress* progress) {
    // Written whole or not at all: a failed write (a full disk) throws away
    // what it wrote and tells why; the file keeps what it held.
    platform::FileWriter out(file_);
    if (!out.open()) throw errors::make(errors::Storage, out.failure());
    auto write = [&](const QString& s) { out.write(s.toUtf8()); };
    if (html_) {
        write(QStringLiteral(
                  "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head><body>\n"
                  "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<caption>%1</caption>\n<tr>")
                  .arg(htmlCell(ds_.Table()->PresentationName())));
        for (const QString& n : names_) write(QStringLiteral("<th>%1</th>").arg(htmlCell(n)));
        write(QStringLiteral("</tr>\n"));
    } else {
        QStringList head;
        for (const QString& n : names_) head << csvField(n);
        write(head.join(QLatin1Char(';')) + QLatin1Char('\n'));
    }
    // This is the cursor every other user of ds_ reads the current row from, so its position is
    // saved in keep and put back after the loop.
    KeysetCursor& cur = *ds_.cur_;
    const long count = ds_.RowCount();
    StopPollScope poll(ds_.db_->conn(), progress);
    if (progress) progress->OnStart(count, true);
    const long keep = cur.position();
    long n = 0;
    bool stopped = false;
    // The loop also ends as soon as the writer records a failure, so no further rows are formatted
    // into a file that will not be kept.
    for (long i = 0; i < count && out.failure().isEmpty(); ++i) {
        cur.setPosition(i);
        if (!ds_.RowValid()) continue;
        QStringList cells;
        for (const QString& name : names_) cells << ds_.FormattedColValue(name);
        if (html_) {
            write(QStringLiteral("<tr>"));
            for (const QString& c : cells)
                write(
                    QStringLiteral("<td>%1</td>").arg(c.isEmpty() ? QStringLiteral("&nbsp;") : htmlCell(c)));
            write(QStringLiteral("</tr>\n"));
        } else {
            for (QString& c : cells) c = csvField(c);
            write(cells.join(QLatin1Char(';')) + QLatin1Char('\n'));
        }
        ++n;
        // Either answer stops: goOn cleared by OnProgress, or stopped set by OnStopped. The row
        // just written stays counted in n, but the file is discarded below.
        if (progress) {
            bool goOn = true;
            progress->OnProgress(n, goOn);
            progress->OnStopped(stopped);
            if (!goOn || stopped) {
                stopped = true;
                break;
            }
        }
    }
    // Restored before any throw below, so a cancelled export also leaves the cursor where it was.
    cur.setPosition(keep);
    if (html_) write(QStringLiteral("</table>\n</body></html>\n"));
    if (progress) progress->OnEnd();
    // On cancel the partial file is discarded and the target keeps its old content; the Cancelled
    // error carries the final true flag.
    if (stopped) {
        out.discard();
        throw errors::make(errors::Cancelled, QStringLiteral("Esportazione interrotta."), true);
    }
    if (!out.commit()) throw errors::make(errors::Storage, out.failure());
    return n;
}

long DataSource::Export(const QString& file, int kind, itfProgress* progress, const QString& fields) {
    // Pending edits are saved first, so the row being edited is exported with its typed values.
    if (edit_->editing) Save();
    return RowExporter(*this, file, kind, fields).run(progress);
}

}  // namespace datalib
