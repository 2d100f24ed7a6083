#include "startup/ui/HtmlTreeShape.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace startup {

namespace {

// The elements whose place the reader decides by their kind; any other
// name nests where it stands.
enum class Kind {
    Other,
    Body,
    Head,
    P,
    Li,
    Dl,
    Dt,
    Dd,
    Table,
    Tr,
    Td,       // and th
    Section,  // thead, tbody, tfoot
    Caption,
    Empty,  // holds nothing: img, br, hr, meta
};

struct Element {
    const char* name;
    Kind kind;
    bool block;   // a block of the text, as the reader sees it
    bool hidden;  // never shown, nor anything inside it
};

// The names the reader knows, in its order (sorted).
constexpr Element kElements[] = {
    {"a", Kind::Other, false, false},
    {"address", Kind::Other, false, false},
    {"b", Kind::Other, false, false},
    {"big", Kind::Other, false, false},
    {"blockquote", Kind::Other, true, false},
    {"body", Kind::Body, true, false},
    {"br", Kind::Empty, false, false},
    {"caption", Kind::Caption, true, false},
    {"center", Kind::Other, true, false},
    {"cite", Kind::Other, false, false},
    {"code", Kind::Other, false, false},
    {"dd", Kind::Dd, true, false},
    {"dfn", Kind::Other, false, false},
    {"div", Kind::Other, true, false},
    {"dl", Kind::Dl, true, false},
    {"dt", Kind::Dt, true, false},
    {"em", Kind::Other, false, false},
    {"font", Kind::Other, false, false},
    {"h1", Kind::Other, true, false},
    {"h2", Kind::Other, true, false},
    {"h3", Kind::Other, true, false},
    {"h4", Kind::Other, true, false},
    {"h5", Kind::Other, true, false},
    {"h6", Kind::Other, true, false},
    {"head", Kind::Head, false, true},
    {"hr", Kind::Empty, true, false},
    {"html", Kind::Other, false, false},
    {"i", Kind::Other, false, false},
    {"img", Kind::Empty, false, false},
    {"kbd", Kind::Other, false, false},
    {"li", Kind::Li, true, false},
    {"link", Kind::Other, false, true},
    {"meta", Kind::Empty, false, true},
    {"nobr", Kind::Other, false, false},
    {"ol", Kind::Other, true, false},
    {"p", Kind::P, true, false},
    {"pre", Kind::Other, true, false},
    {"qt", Kind::Body, true, false},
    {"s", Kind::Other, false, false},
    {"samp", Kind::Other, false, false},
    {"script", Kind::Other, false, true},
    {"small", Kind::Other, false, false},
    {"span", Kind::Other, false, false},
    {"strong", Kind::Other, false, false},
    {"style", Kind::Other, false, true},
    {"sub", Kind::Other, false, false},
    {"sup", Kind::Other, false, false},
    {"table", Kind::Table, false, false},
    {"tbody", Kind::Section, false, false},
    {"td", Kind::Td, true, false},
    {"tfoot", Kind::Section, false, false},
    {"th", Kind::Td, true, false},
    {"thead", Kind::Section, false, false},
    {"title", Kind::Other, false, true},
    {"tr", Kind::Tr, false, false},
    {"tt", Kind::Other, false, false},
    {"u", Kind::Other, false, false},
    {"ul", Kind::Other, true, false},
    {"var", Kind::Other, false, false},
};

const Element* lookup(const QString& name) {
    const auto end = std::end(kElements);
    const auto it =
        std::lower_bound(std::begin(kElements), end, name,
                         [](const Element& e, const QString& n) { return QLatin1StringView(e.name) < n; });
    return it != end && QLatin1StringView(it->name) == name ? it : nullptr;
}

// Where an element of a kind may stand: the kind of the element around it.
bool allowedIn(Kind kind, Kind around) {
    switch (kind) {
        case Kind::Dd:
        case Kind::Dt:
            return around == Kind::Dl;
        case Kind::Tr:
            return around == Kind::Table || around == Kind::Section;
        case Kind::Td:
            return around == Kind::Tr;
        case Kind::Section:
        case Kind::Caption:
            return around == Kind::Table;
        case Kind::Body:
            return around != Kind::Head;
        default:
            return true;
    }
}

struct Open {
    QString tag;
    Kind kind = Kind::Other;
    bool block = false;
    bool hidden = false;
    // Of a table: its rows, the columns of its widest row and of the last,
    // the cells written.
    qint64 rows = 0;
    qint64 widest = 0;
    qint64 width = 0;
    qint64 cells = 0;
};

class Reader {
  public:
    Reader(QStringView html, int maxDepth, double maxUnits, double charactersPerUnit)
        : txt_(html),
          len_(html.size()),
          maxDepth_(maxDepth),
          maxUnits_(maxUnits),
          perUnit_(charactersPerUnit) {}

    HtmlTreeShape read() {
        while (pos_ < len_ && shape_.deepest <= maxDepth_ &&
               double(shape_.elements + shape_.spannedCells) + double(shape_.text) / perUnit_ <= maxUnits_) {
            const QChar c = txt_[pos_++];
            if (c == QLatin1Char('<')) {
                tag();
            } else {
                ++shape_.text;  // an entity never hides a "<": it is letters, digits and "#"
                if (c == QLatin1Char('{') && !open_.empty() && open_.back().tag == QLatin1StringView("style"))
                    ++styleRules_;
            }
        }
        close(0);
        return shape_;
    }

  private:
    bool at(QChar c) const { return pos_ < len_ && txt_[pos_] == c; }

    void eatSpace() {
        while (pos_ < len_ && txt_[pos_].isSpace() && txt_[pos_] != QChar::ParagraphSeparator) ++pos_;
    }

    // After "&": the character named, or "&" when it names none.
    QString entity() {
        const qsizetype recover = pos_;
        qsizetype length = 0;
        bool bad = false;
        while (pos_ < len_) {
            const QChar c = txt_[pos_++];
            if (c.isSpace() || pos_ - recover > 9) {
                bad = true;
                break;
            }
            if (c == QLatin1Char(';')) break;
            ++length;
        }
        if (!bad && length) {
            QStringView name = txt_.mid(recover, length);
            static const std::pair<const char*, char16_t> named[] = {
                {"amp", u'&'}, {"AMP", u'&'},  {"lt", u'<'},   {"LT", u'<'},    {"gt", u'>'},
                {"GT", u'>'},  {"quot", u'"'}, {"QUOT", u'"'}, {"apos", u'\''}, {"nbsp", u'\u00a0'}};
            for (const auto& [n, c] : named)
                if (name == QLatin1StringView(n)) return QString(QChar(c));
            if (name.size() > 1 && name[0] == QLatin1Char('#')) {
                name = name.mid(1);
                int base = 10;
                if (name[0].toLower() == QLatin1Char('x')) {
                    name = name.mid(1);
                    base = 16;
                }
                bool ok = false;
                const uint code = name.toUInt(&ok, base);
                if (ok) return QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
            }
            // Other names give other letters; here they stay as written.
        }
        pos_ = recover;
        return QStringLiteral("&");
    }

    // A name or a value, quoted or up to a blank, "<", "=", ">" or "/>".
    QString word() {
        QString w;
        if (at(QLatin1Char('"'))) {
            ++pos_;
            while (pos_ < len_) {
                const QChar c = txt_[pos_++];
                if (c == QLatin1Char('"')) break;
                if (c == QLatin1Char('&'))
                    w += entity();
                else
                    w += c;
            }
        } else if (at(QLatin1Char('\''))) {
            ++pos_;
            while (pos_ < len_) {
                const QChar c = txt_[pos_++];
                if (c == QLatin1Char('\'') && txt_[pos_ - 2] != QLatin1Char('\\')) break;
                w += c;
            }
        } else {
            while (pos_ < len_) {
                const QChar c = txt_[pos_++];
                if (c == QLatin1Char('>') || (c == QLatin1Char('/') && at(QLatin1Char('>'))) ||
                    c == QLatin1Char('<') || c == QLatin1Char('=') || c.isSpace()) {
                    --pos_;
                    break;
                }
                if (c == QLatin1Char('&'))
                    w += entity();
                else
                    w += c;
            }
        }
        return w;
    }

    // Reads the attributes; the number of columns a cell spans, as the
    // reader bounds it.
    int attributes() {
        int span = 1;
        while (pos_ < len_) {
            eatSpace();
            if (at(QLatin1Char('>')) || at(QLatin1Char('/'))) break;
            const QString key = word().toLower();
            if (key.isEmpty()) break;
            eatSpace();
            if (at(QLatin1Char('='))) {
                ++pos_;
                eatSpace();
                const QString value = word();
                bool ok = false;
                const int n = value.toInt(&ok);
                if (key == QLatin1StringView("colspan") && ok) span = std::clamp(n, 1, 20480);
            }
        }
        return span;
    }

    // After "<".
    void tag() {
        eatSpace();
        if (at(QLatin1Char('!'))) {
            ++pos_;
            if (txt_.mid(pos_).startsWith(QLatin1StringView("--"))) {
                const qsizetype end = txt_.indexOf(QLatin1StringView("-->"), pos_ + 2);
                pos_ = end >= 0 ? end + 3 : len_;
            } else {
                skipPast(QLatin1Char('>'));
            }
            return;
        }
        if (at(QLatin1Char('/'))) {
            endTag();
            return;
        }
        startTag();
    }

    void skipPast(QChar c) {
        while (pos_ < len_)
            if (txt_[pos_++] == c) break;
    }

    void startTag() {
        Open e;
        e.tag = word().toLower();
        const int span = pos_ < len_ && txt_[pos_].isSpace() ? attributes() : 1;
        bool closed = false;
        while (pos_ < len_ && txt_[pos_] != QLatin1Char('>')) {
            if (txt_[pos_] == QLatin1Char('/')) closed = true;
            ++pos_;
        }
        ++pos_;
        ++shape_.elements;
        lastEmpty_.clear();
        // Without a name it holds nothing, and moves nothing.
        if (e.tag.isEmpty()) return;
        if (const Element* known = lookup(e.tag)) {
            e.kind = known->kind;
            e.block = known->block;
            e.hidden = known->hidden;
        }
        if (!open_.empty() && open_.back().hidden) e.hidden = true;
        place(e.kind);
        countCell(e.kind, span);
        // Each element is matched against every rule of the style sheets
        // read before it, the rule's ancestors walked up to the page.
        shape_.styleWork += double(styleRules_) * double(open_.size() + 1);
        if (e.kind == Kind::Empty) {
            lastEmpty_ = e.tag;
            shape_.deepest = std::max(shape_.deepest, int(open_.size()) + 1);
            return;
        }
        if (closed) return;
        open_.push_back(std::move(e));
        shape_.deepest = std::max(shape_.deepest, int(open_.size()));
    }

    // Closes what lies above the place of a new element of the kind, adding
    // the table and row a lone cell or row stands in.
    void place(Kind kind) {
        auto has = [&](Kind k) {
            return std::any_of(open_.begin(), open_.end(), [&](const Open& o) { return o.kind == k; });
        };
        if (kind == Kind::Td && !has(Kind::Tr)) {
            push({QStringLiteral("table"), Kind::Table, false, false});
            push({QStringLiteral("tr"), Kind::Tr, false, false});
        }
        if (kind == Kind::Tr && !has(Kind::Table)) push({QStringLiteral("table"), Kind::Table, false, false});
        qsizetype p = qsizetype(open_.size()) - 1;  // -1: the page itself
        if (kind == Kind::P) {
            qsizetype q = p;
            while (q >= 0 && !(open_[q].block && !open_[q].hidden)) --q;
            if (q >= 0 && open_[q].kind == Kind::P) p = q;
        }
        if ((kind == Kind::P || kind == Kind::Li) && p >= 0 && open_[p].kind == kind) --p;
        while (p >= 0 && !allowedIn(kind, open_[p].kind)) --p;
        close(p + 1);
    }

    // A row or a cell, in the table it was placed in.
    void countCell(Kind kind, int span) {
        if (kind != Kind::Tr && kind != Kind::Td) return;
        const auto table =
            std::find_if(open_.rbegin(), open_.rend(), [](const Open& o) { return o.kind == Kind::Table; });
        if (table == open_.rend()) return;
        if (kind == Kind::Tr) {
            ++table->rows;
            table->width = 0;
        } else {
            ++table->cells;
            table->width += span;
            table->widest = std::max(table->widest, table->width);
        }
    }

    // Closes the elements from the index on. A table's grid is rows by its
    // widest row: the cells it makes beyond those written cost as cells.
    void close(qsizetype from) {
        for (qsizetype i = from; i < qsizetype(open_.size()); ++i)
            if (open_[i].kind == Kind::Table)
                shape_.spannedCells += std::max<qint64>(
                    0, std::max<qint64>(open_[i].rows, 1) * open_[i].widest - open_[i].cells);
        open_.resize(from);
    }

    void push(Open o) {
        if (!open_.empty() && open_.back().hidden) o.hidden = true;
        open_.push_back(std::move(o));
        shape_.deepest = std::max(shape_.deepest, int(open_.size()));
    }

    void endTag() {
        ++pos_;
        const QString name = word().toLower().trimmed();
        skipPast(QLatin1Char('>'));
        // The end of an element that holds nothing, just read, closes it
        // again; an end tag of no open element is nothing.
        const bool ofEmpty = !lastEmpty_.isEmpty() && lastEmpty_ == name;
        lastEmpty_.clear();
        if (ofEmpty || name.isEmpty()) return;
        for (qsizetype i = qsizetype(open_.size()) - 1; i >= 0; --i)
            if (open_[i].tag == name) {
                close(i);
                return;
            }
    }

    QStringView txt_;
    qsizetype pos_ = 0;
    qsizetype len_;
    int maxDepth_;
    double maxUnits_;
    double perUnit_;
    std::vector<Open> open_;
    QString lastEmpty_;      // the element that holds nothing read last, while no tag followed
    qint64 styleRules_ = 0;  // rules of the style sheets read so far
    HtmlTreeShape shape_;
};

}  // namespace

HtmlTreeShape htmlTreeShape(QStringView html, int maxDepth, double maxUnits, double charactersPerUnit) {
    return Reader(html, maxDepth, maxUnits, charactersPerUnit).read();
}

}  // namespace startup
