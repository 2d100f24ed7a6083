#include "script/builtins/RegExpPattern.h"

#include <algorithm>
#include <string_view>

namespace script::builtins {

namespace {

// The value of the hexadecimal digits of pattern from i to before end, or -1.
int hexValue(const QString& pattern, qsizetype i, qsizetype end) {
    if (i >= end || end - i > 6) return -1;
    int value = 0;
    for (qsizetype k = i; k < end; ++k) {
        const char16_t c = pattern[k].unicode();
        const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                          : c >= u'a' && c <= u'f' ? c - u'a' + 10
                          : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                   : -1;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The four hexadecimal digits of \uFFFF at i, or -1.
int codeAt(const QString& pattern, qsizetype i) {
    return i + 4 <= pattern.size() ? hexValue(pattern, i, i + 4) : -1;
}

// The code unit (or character) in the library's syntax: a half of a pair as
// the engine's character that stands for it.
QString escaped(char32_t value) {
    const char32_t engine = value <= 0xFFFF ? engineCharacter(char16_t(value)) : value;
    return QStringLiteral("\\x{") + QString::number(engine, 16) + u'}';
}

// The index of the last character of the first close from i on, or the
// last of the pattern when there is none: where a construct ends.
qsizetype endOf(const QString& pattern, qsizetype i, QStringView close) {
    const qsizetype end = pattern.indexOf(close, i);
    return end < 0 ? pattern.size() - 1 : end + close.size() - 1;
}

// Whether a quantifier (*, +, ?, {n}, {n,}, {n,m}) begins at i.
bool quantifierAt(const QString& pattern, qsizetype i) {
    if (i >= pattern.size()) return false;
    const QChar c = pattern[i];
    if (c == u'*' || c == u'+' || c == u'?') return true;
    if (c != u'{') return false;
    const auto digitsFrom = [&](qsizetype k) {
        while (k < pattern.size() && pattern[k] >= u'0' && pattern[k] <= u'9') ++k;
        return k;
    };
    qsizetype k = digitsFrom(i + 1);
    if (k == i + 1) return false;
    if (k < pattern.size() && pattern[k] == u',') k = digitsFrom(k + 1);
    return k < pattern.size() && pattern[k] == u'}';
}

// Where a class's [:name:] (or [.x.], [=x=]) that opens at i ends, or -1
// when it is none: the library's own reading of one.
qsizetype namedClassEnd(const QString& pattern, qsizetype i) {
    if (i + 1 >= pattern.size()) return -1;
    const QChar close = pattern[i + 1];
    if (close != u':' && close != u'.' && close != u'=') return -1;
    for (qsizetype k = i + 2; k + 1 < pattern.size(); ++k) {
        const QChar c = pattern[k];
        if (c == u'\\' && (pattern[k + 1] == u']' || pattern[k + 1] == u'\\')) {
            ++k;
        } else if ((c == u'[' && pattern[k + 1] == close) || c == u']') {
            return -1;
        } else if (c == close && pattern[k + 1] == u']') {
            return k + 1;
        }
    }
    return -1;
}

// One member of a class, from i to last: the code unit it names (none when it
// names a set, as \d or [:alpha:] do), and its text in the library's syntax.
struct ClassMember {
    static constexpr int kSet = -1;
    qsizetype last;
    int value;
    QString text;
};

ClassMember classMemberAt(const QString& pattern, qsizetype i) {
    const qsizetype n = pattern.size();
    const QChar c = pattern[i];
    const auto copied = [&](qsizetype last, int value) {
        return ClassMember{last, value, pattern.mid(i, last - i + 1)};
    };
    if (c == u'[') {
        const qsizetype named = namedClassEnd(pattern, i);
        if (named >= 0) return copied(named, ClassMember::kSet);
    }
    if (c != u'\\' || i + 1 >= n) return copied(i, c.unicode());
    const char16_t e = pattern[i + 1].unicode();
    // \a \b (in a class) \t \n \f \r \e: a control character.
    constexpr std::u16string_view kControlLetters = u"abtnfre";
    constexpr char16_t kControls[] = {0x07, 0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x1B};
    if (const std::size_t k = kControlLetters.find(e); k != std::u16string_view::npos)
        return copied(i + 1, kControls[k]);
    switch (e) {
        case u'u': {
            const int code = codeAt(pattern, i + 2);
            if (code >= 0) return {i + 5, code, escaped(char32_t(code))};
            return copied(i + 1, ClassMember::kSet);
        }
        // The vertical tab alone, where the library's is any vertical space.
        case u'v':
            return {i + 1, 0x0B, QStringLiteral("\\x0B")};
        case u'x': {
            if (i + 2 < n && pattern[i + 2] == u'{') {
                const qsizetype last = endOf(pattern, i + 3, u"}");
                return copied(last, hexValue(pattern, i + 3, last));
            }
            qsizetype last = i + 1;
            while (last < i + 3 && last + 1 < n && hexValue(pattern, last + 1, last + 2) >= 0) ++last;
            return copied(last, last == i + 1 ? 0 : hexValue(pattern, i + 2, last + 1));
        }
        case u'c':
            if (i + 2 < n) return copied(i + 2, QChar::toUpper(pattern[i + 2].unicode()) ^ 0x40);
            return copied(i + 1, ClassMember::kSet);
        case u'Q':
            return copied(endOf(pattern, i + 2, u"\\E"), ClassMember::kSet);
        case u'p':
        case u'P':
            return copied(
                i + 2 < n && pattern[i + 2] == u'{' ? endOf(pattern, i + 3, u"}") : std::min(i + 2, n - 1),
                ClassMember::kSet);
        default:
            break;
    }
    // Up to three octal digits: in a class there are no back-references
    // (\8 and \9 are the digits).
    if (e == u'8' || e == u'9') return copied(i + 1, e);
    if (e >= u'0' && e <= u'7') {
        qsizetype last = i + 1;
        int value = e - u'0';
        while (last < i + 3 && last + 1 < n && pattern[last + 1] >= u'0' && pattern[last + 1] <= u'7')
            value = value * 8 + (pattern[++last].unicode() - u'0');
        return copied(last, value);
    }
    // \d, \w, \s and their kin are sets; any other character escaped is itself.
    const bool letterOrDigit =
        (e >= u'a' && e <= u'z') || (e >= u'A' && e <= u'Z') || (e >= u'0' && e <= u'9');
    return copied(i + 1, letterOrDigit ? ClassMember::kSet : e);
}

// The code units from first to last, a range that holds halves of pairs, in
// the library's syntax: the halves stand apart from the other code units in
// the engine's characters, so that the range is cut in up to three.
QString rangeOverHalves(int first, int last) {
    // Out of order: the library's error, as the language has it.
    if (first > last) return QStringLiteral("\\x{%1}-\\x{%2}").arg(first, 0, 16).arg(last, 0, 16);
    QString out;
    const auto add = [&](int from, int to) {
        if (from > to) return;
        out += escaped(char32_t(from));
        if (to > from) out += u'-' + escaped(char32_t(to));
    };
    add(first, std::min(last, 0xD7FF));
    add(std::max(first, 0xD800), std::min(last, 0xDFFF));
    add(std::max(first, 0xE000), last);
    return out;
}

}  // namespace

QString libraryPattern(const QString& pattern, bool multiLine) {
    QString out;
    out.reserve(pattern.size() + 16);
    const qsizetype n = pattern.size();
    auto copy = [&](qsizetype& i, qsizetype last) {
        out += QStringView(pattern).mid(i, last - i + 1);
        i = last;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        if (c == u'[') {
            // A ] first in the class is one of its characters.
            out += c;
            if (i + 1 < n && pattern[i + 1] == u'^') out += pattern[++i];
            for (bool first = true; ++i < n; first = false) {
                if (pattern[i] == u']' && !first) {
                    out += u']';
                    break;
                }
                const ClassMember from = classMemberAt(pattern, i);
                i = from.last;
                const bool range = from.value != ClassMember::kSet && i + 2 < n && pattern[i + 1] == u'-' &&
                                   pattern[i + 2] != u']';
                if (!range) {
                    out += from.text;
                    continue;
                }
                const ClassMember to = classMemberAt(pattern, i + 2);
                i = to.last;
                const bool halves = to.value != ClassMember::kSet &&
                                    std::max(from.value, to.value) >= 0xD800 &&
                                    std::min(from.value, to.value) <= 0xDFFF;
                out += halves ? rangeOverHalves(from.value, to.value) : from.text + u'-' + to.text;
            }
            continue;
        }
        if (c == u'\\' && i + 1 < n) {
            const QChar e = pattern[i + 1];
            if (e == u'u') {
                const int code = codeAt(pattern, i + 2);
                if (code >= 0) {
                    out += escaped(char32_t(code));
                    i += 5;
                    continue;
                }
            } else if (e == u'v') {
                out += QStringLiteral("\\x0B");
                ++i;
                continue;
            } else if (e == u'Q') {
                copy(i, endOf(pattern, i + 2, u"\\E"));
                continue;
            } else if (e == u'c' && i + 2 < n) {
                copy(i, i + 2);
                continue;
            } else if ((e == u'p' || e == u'P') && i + 2 < n && pattern[i + 2] == u'{') {
                copy(i, endOf(pattern, i + 3, u"}"));
                continue;
            }
            copy(i, i + 1);
            continue;
        }
        const QStringView rest = QStringView(pattern).mid(i);
        if (rest.startsWith(u"(?#")) {
            copy(i, endOf(pattern, i + 3, u")"));
        } else if (rest.startsWith(u"(?^")) {
            copy(i, i + 2);
        } else if (rest.startsWith(u"(*") && rest.size() > 2 &&
                   ((rest[2] >= u'A' && rest[2] <= u'Z') || rest[2] == u':')) {
            copy(i, endOf(pattern, i + 2, u")"));
        } else if (multiLine && c == u'^' && !quantifierAt(pattern, i + 1)) {
            out += QStringLiteral("(?<=^|\\r)");
        } else if (multiLine && c == u'$' && !quantifierAt(pattern, i + 1)) {
            out += QStringLiteral("(?=$|\\r)");
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace script::builtins
