#include "script/builtins/RegExp.h"

#include "core/ObjectBinding.h"
#include "core/RunCheck.h"
#include "core/ValueError.h"
#include "script/Errors.h"

#include <QElapsedTimer>
#include <cstdint>
#include <memory>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace script::builtins {

using core::CallArgs;
using core::Variant;

namespace {

// What one Execute may gather: matches with their sub-matches (each one
// counts), and characters they hold (their values and groups); past either,
// error 7 ("Memoria esaurita"), before the match past it is made.
constexpr std::size_t kMaxMatchItems = std::size_t(1) << 18;
constexpr qsizetype kMaxMatchedCharacters = qsizetype(1) << 25;
// Searches of the engine between two looks at the run's stop and time-out;
// without the JIT each search also reads the rest of the text, so it looks
// after every one.
constexpr std::size_t kCheckEvery = 256;
// A search with the JIT may still take its full limit of steps (some
// milliseconds) and find a match: the clock is read every few searches, and
// the run is looked at as soon as this much time went by since the last look.
constexpr std::size_t kClockEvery = 8;
constexpr qint64 kCheckAfterMs = 10;

// The engine gave up on a search (its limit of steps, of stack or of memory
// for one): no answer, so no wrong one.
[[noreturn]] void matchFailed() {
    raiseError(core::kErrCannotPerform,
               QStringLiteral("Espressione regolare troppo onerosa da valutare su questo testo: "
                              "la ricerca è stata interrotta"));
}

// Each thread's stack for the compiled patterns, from 32 KB up to 512 KB,
// the stack Qt's own regular expressions give the same engine. A pattern the
// JIT could not compile is matched by the engine's own matcher, whose memory
// for one search is held to 256 MB.
pcre2_match_context_16* matchContext() {
    struct Context {
        pcre2_jit_stack_16* stack = pcre2_jit_stack_create_16(32 * 1024, 512 * 1024, nullptr);
        pcre2_match_context_16* context = pcre2_match_context_create_16(nullptr);
        Context() {
            if (!stack || !context) return;
            pcre2_jit_stack_assign_16(context, nullptr, stack);
            pcre2_set_heap_limit_16(context, 256 * 1024);  // KB
        }
        ~Context() {
            pcre2_match_context_free_16(context);
            pcre2_jit_stack_free_16(stack);
        }
    };
    thread_local Context c;
    if (!c.stack || !c.context) raiseError(core::kErrOutOfMemory);
    return c.context;
}

// One match as the engine reports it, valid while it is handed on: where the
// match and each group begin and end in the text.
class Hit {
  public:
    Hit(const QString& text, const PCRE2_SIZE* bounds, int groupsSet, int groups)
        : text_(text), bounds_(bounds), set_(groupsSet), groups_(groups) {}
    qsizetype start(int g = 0) const { return took(g) ? qsizetype(bounds_[2 * g]) : -1; }
    qsizetype end(int g = 0) const { return took(g) ? qsizetype(bounds_[2 * g + 1]) : -1; }
    qsizetype length(int g = 0) const { return took(g) ? end(g) - start(g) : 0; }
    // Whether group g (0: the whole match) took part in the match.
    bool took(int g) const { return g < set_ && bounds_[2 * g] != PCRE2_UNSET; }
    // The text of group g; a null text when it took no part.
    QString captured(int g = 0) const { return took(g) ? text_.mid(start(g), length(g)) : QString(); }
    int groups() const { return groups_; }

  private:
    const QString& text_;
    const PCRE2_SIZE* bounds_;
    int set_;
    int groups_;
};

}  // namespace

// The pattern compiled by the engine, with the matching code of its JIT
// where the processor has one.
class RegExp::Compiled {
  public:
    // Null when the pattern is not valid.
    static std::shared_ptr<const Compiled> make(const QString& pattern, bool ignoreCase, bool multiLine) {
        // The text is matched as it is: a half character of a broken pair
        // matches nothing but is no error. As the language has it: under
        // MultiLine "^" also matches after a line break that ends the text;
        // without it "$" matches only at the end of the text, never before a
        // last line feed; a back-reference to a group that took no part in
        // the match matches the empty text.
        std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_CIRCUMFLEX |
                                PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_UNSET_BACKREF;
        if (ignoreCase) options |= PCRE2_CASELESS;
        if (multiLine) options |= PCRE2_MULTILINE;
        std::unique_ptr<pcre2_compile_context_16, void (*)(pcre2_compile_context_16*)> context(
            pcre2_compile_context_create_16(nullptr), pcre2_compile_context_free_16);
        if (!context) raiseError(core::kErrOutOfMemory);
        pcre2_set_newline_16(context.get(), PCRE2_NEWLINE_LF);
        int error = 0;
        PCRE2_SIZE errorAt = 0;
        pcre2_code_16* code =
            pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                             options, &error, &errorAt, context.get());
        if (!code) {
            // The compiler's own code for a memory it could not get.
            if (error == PCRE2_ERROR_HEAP_FAILED) raiseError(core::kErrOutOfMemory);
            return nullptr;
        }
        // Without the JIT the engine's own matcher does the same work, slower.
        pcre2_jit_compile_16(code, PCRE2_JIT_COMPLETE);
        return std::make_shared<const Compiled>(code);
    }

    explicit Compiled(pcre2_code_16* code) : code_(code) {
        std::uint32_t count = 0;
        pcre2_pattern_info_16(code, PCRE2_INFO_CAPTURECOUNT, &count);
        captureCount_ = int(count);
        std::size_t jitSize = 0;
        pcre2_pattern_info_16(code, PCRE2_INFO_JITSIZE, &jitSize);
        checkEvery_ = jitSize > 0 ? kCheckEvery : 1;
    }
    ~Compiled() { pcre2_code_free_16(code_); }
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;

    int captureCount() const { return captureCount_; }

    // Hands each match of the pattern in text to found, from the start of
    // the text on (only the first unless all); whether there was one. After
    // an empty match the next search begins one character on, as in every
    // engine of the language's family ("|a" on "aa" finds three empty
    // matches, never the a's). Every search's outcome is looked at: one the
    // engine gives up on is error 17 wherever it falls, so the answer is
    // whole or none.
    template <typename Found>
    bool walk(const QString& text, bool all, Found&& found) const {
        std::unique_ptr<pcre2_match_data_16, void (*)(pcre2_match_data_16*)> data(
            pcre2_match_data_create_from_pattern_16(code_, nullptr), pcre2_match_data_free_16);
        if (!data) raiseError(core::kErrOutOfMemory);
        pcre2_match_context_16* context = matchContext();
        const auto subject = reinterpret_cast<PCRE2_SPTR16>(text.utf16());
        const auto length = PCRE2_SIZE(text.size());
        const PCRE2_SIZE* bounds = pcre2_get_ovector_pointer_16(data.get());
        PCRE2_SIZE from = 0;
        bool any = false;
        QElapsedTimer sinceCheck;  // started only by a walk of more than a few searches
        for (std::size_t searches = 1;; ++searches) {
            if (searches % checkEvery_ == 0) {
                core::checkRun();
                sinceCheck.start();
            } else if (searches % kClockEvery == 0) {
                if (!sinceCheck.isValid()) {
                    sinceCheck.start();
                } else if (sinceCheck.elapsed() >= kCheckAfterMs) {
                    core::checkRun();
                    sinceCheck.start();
                }
            }
            const int rc = pcre2_match_16(code_, subject, length, from, 0, data.get(), context);
            if (rc == PCRE2_ERROR_NOMATCH) break;
            if (rc < 0) matchFailed();
            any = true;
            // rc 0: more groups than the data holds, which it never has.
            found(Hit(text, bounds, rc > 0 ? rc : captureCount_ + 1, captureCount_));
            if (!all) break;
            from = bounds[1];
            if (bounds[1] == bounds[0]) {
                if (from >= length) break;
                // A character of a surrogate pair is both its halves.
                const bool pair = text[qsizetype(from)].isHighSurrogate() && from + 1 < length &&
                                  text[qsizetype(from) + 1].isLowSurrogate();
                from += pair ? 2 : 1;
            }
        }
        return any;
    }

  private:
    pcre2_code_16* code_;
    int captureCount_ = 0;
    std::size_t checkEvery_ = kCheckEvery;
};

namespace {

// A read-only list with Count, Item (the default member) and For Each.
class ReadOnlyList : public core::Object {
  public:
    ReadOnlyList(QString type, std::vector<Variant> items)
        : type_(std::move(type)), items_(std::move(items)) {}
    QString typeName() const override { return type_; }
    std::vector<Variant> enumerate() override { return items_; }
    Variant invoke(const QString& name, core::CallKind kind, std::span<Variant* const> args) override {
        using L = ReadOnlyList;
        static const core::MemberTable table =
            core::MemberTable::of<L>()
                .property("Count",
                          [](L& l, const CallArgs&) { return Variant(std::int32_t(l.items_.size())); })
                .property(
                    "Item", [](L& l, const CallArgs& a) { return l.item(a.whole(0)); }, {}, 1, 1)
                .defaultMember("Item")
                .build();
        return table.invoke(*this, name, kind, args);
    }

    Variant item(std::int32_t i) const {
        if (i < 0 || std::size_t(i) >= items_.size()) raiseError(core::kErrInvalidCall);
        return items_[std::size_t(i)];
    }

  private:
    QString type_;
    std::vector<Variant> items_;
};

class Match : public core::Object {
  public:
    explicit Match(const Hit& m) {
        firstIndex_ = std::int32_t(m.start());
        value_ = m.captured();
        // A group that took no part in the match is Empty.
        std::vector<Variant> subs;
        for (int i = 1; i <= m.groups(); ++i) subs.push_back(m.took(i) ? Variant(m.captured(i)) : Variant());
        subMatches_ = std::make_shared<ReadOnlyList>(QStringLiteral("ISubMatches"), std::move(subs));
    }
    QString typeName() const override { return QStringLiteral("IMatch2"); }
    Variant invoke(const QString& name, core::CallKind kind, std::span<Variant* const> args) override {
        using M = Match;
        static const core::MemberTable table =
            core::MemberTable::of<M>()
                .property("FirstIndex", [](M& m, const CallArgs&) { return Variant(m.firstIndex_); })
                .property("Length",
                          [](M& m, const CallArgs&) { return Variant(std::int32_t(m.value_.size())); })
                .property("Value", [](M& m, const CallArgs&) { return Variant(m.value_); })
                // m.SubMatches(0) is the first group.
                .property(
                    "SubMatches",
                    [](M& m, const CallArgs& a) {
                        return a.given(0) ? m.subMatches_->item(a.whole(0)) : Variant(m.subMatches_);
                    },
                    {}, 0, 1)
                .defaultMember("Value")
                .build();
        return table.invoke(*this, name, kind, args);
    }

  private:
    std::int32_t firstIndex_ = 0;
    QString value_;
    std::shared_ptr<ReadOnlyList> subMatches_;
};

// The four hexadecimal digits of \uFFFF at i, or -1.
int codeAt(const QString& pattern, qsizetype i) {
    if (i + 4 > pattern.size()) return -1;
    int code = 0;
    for (qsizetype k = i; k < i + 4; ++k) {
        const char16_t c = pattern[k].unicode();
        const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                          : c >= u'a' && c <= u'f' ? c - u'a' + 10
                          : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                   : -1;
        if (digit < 0) return -1;
        code = code * 16 + digit;
    }
    return code;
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

// The pattern as the language writes it, in the library's syntax:
// - \uFFFF is the character of that code, and two of them that make a
//   surrogate pair are the one character of the pair (a half of a pair alone
//   stays an error, as the library has it in a text of whole characters);
// - \v is the vertical tab alone, where the library's is any vertical space;
// - under MultiLine ^ and $ also match after and before a carriage return
//   (and so between the two of a CR LF): the library's line break is the
//   line feed alone, so that . matches a carriage return as the language
//   documents. A ^ or $ with a quantifier is left to the library, whose
//   error it is.
// What is quoted (\Q...\E), inside a class or a comment, or a verb is
// copied as it is.
QString libraryPattern(const QString& pattern, bool multiLine) {
    QString out;
    out.reserve(pattern.size() + 16);
    const qsizetype n = pattern.size();
    bool inClass = false;
    auto copy = [&](qsizetype& i, qsizetype last) {
        out += QStringView(pattern).mid(i, last - i + 1);
        i = last;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        if (c == u'\\' && i + 1 < n) {
            const QChar e = pattern[i + 1];
            if (e == u'u') {
                const int code = codeAt(pattern, i + 2);
                if (code >= 0) {
                    const int low = QChar::isHighSurrogate(char32_t(code)) && i + 7 < n &&
                                            pattern[i + 6] == u'\\' && pattern[i + 7] == u'u'
                                        ? codeAt(pattern, i + 8)
                                        : -1;
                    const bool pair = low >= 0 && QChar::isLowSurrogate(char32_t(low));
                    const char32_t character =
                        pair ? QChar::surrogateToUcs4(char16_t(code), char16_t(low)) : char32_t(code);
                    out += QStringLiteral("\\x{") + QString::number(character, 16) + u'}';
                    i += pair ? 11 : 5;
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
        if (inClass) {
            const qsizetype named = c == u'[' ? namedClassEnd(pattern, i) : -1;
            if (named >= 0) {
                copy(i, named);
                continue;
            }
            if (c == u']') inClass = false;
            out += c;
            continue;
        }
        const QStringView rest = QStringView(pattern).mid(i);
        if (c == u'[') {
            // A ] first in the class is one of its characters.
            qsizetype last = i;
            if (last + 1 < n && pattern[last + 1] == u'^') ++last;
            if (last + 1 < n && pattern[last + 1] == u']') ++last;
            copy(i, last);
            inClass = true;
        } else if (rest.startsWith(u"(?#")) {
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

}  // namespace

const RegExp::Compiled& RegExp::compiled() const {
    const int options = (ignoreCase ? 1 : 0) | (multiLine ? 2 : 0);
    if (pattern != compiledFrom_ || options != compiledOptions_) {
        compiled_ = Compiled::make(libraryPattern(pattern, multiLine), ignoreCase, multiLine);
        compiledFrom_ = pattern;
        compiledOptions_ = options;
    }
    if (!compiled_) raiseError(core::kErrRegExpSyntax);
    return *compiled_;
}

bool RegExp::test(const QString& text) const {
    return compiled().walk(text, false, [](const Hit&) {});
}

QString RegExp::replace(const QString& text, const QString& with) const {
    const Compiled& re = compiled();
    QString out;
    qsizetype last = 0;
    auto expand = [&](const Hit& m) {
        for (qsizetype i = 0; i < with.size(); ++i) {
            // $' and $` copy the text for each time they are written.
            core::checkTextLength(out.size());
            const QChar c = with[i];
            if (c != u'$' || i + 1 == with.size()) {
                out += c;
                continue;
            }
            const QChar n = with[i + 1];
            if (n == u'$') {
                out += u'$';
                ++i;
            } else if (n == u'&') {
                out += m.captured();
                ++i;
            } else if (n == u'`') {
                out += text.left(m.start());
                ++i;
            } else if (n == u'\'') {
                out += text.mid(m.end());
                ++i;
            } else if (n.isDigit()) {
                // Two digits when that group exists, else one; a group that
                // does not exist stays as written.
                int group = n.digitValue();
                qsizetype used = 1;
                if (i + 2 < with.size() && with[i + 2].isDigit()) {
                    const int two = group * 10 + with[i + 2].digitValue();
                    if (two >= 1 && two <= re.captureCount()) {
                        group = two;
                        used = 2;
                    }
                }
                if (group >= 1 && group <= re.captureCount()) {
                    out += m.captured(group);
                    i += used;
                } else {
                    out += c;
                }
            } else {
                out += c;
            }
        }
    };
    re.walk(text, global, [&](const Hit& m) {
        out += text.mid(last, m.start() - last);
        expand(m);
        core::checkTextLength(out.size());
        last = m.end();
    });
    core::checkTextLength(out.size() + text.size() - last);
    out += text.mid(last);
    return out;
}

Variant RegExp::execute(const QString& text) const {
    std::vector<Variant> matches;
    std::size_t items = 0;
    qsizetype held = 0;
    compiled().walk(text, global, [&](const Hit& m) {
        items += 1 + std::size_t(m.groups());
        for (int g = 0; g <= m.groups(); ++g) held += m.length(g);
        if (items > kMaxMatchItems || held > kMaxMatchedCharacters) raiseError(core::kErrOutOfMemory);
        matches.emplace_back(std::make_shared<Match>(m));
    });
    return Variant(std::make_shared<ReadOnlyList>(QStringLiteral("IMatchCollection2"), std::move(matches)));
}

Variant RegExp::invoke(const QString& name, core::CallKind kind, std::span<Variant* const> args) {
    using R = RegExp;
    static const core::MemberTable table =
        core::MemberTable::of<R>()
            .property(
                "Pattern", [](R& r, const CallArgs&) { return Variant(r.pattern); },
                [](R& r, const CallArgs&, const Variant& v) { r.pattern = v.toString(); })
            .property(
                "IgnoreCase", [](R& r, const CallArgs&) { return Variant(r.ignoreCase); },
                [](R& r, const CallArgs&, const Variant& v) { r.ignoreCase = v.toBool(); })
            .property(
                "Global", [](R& r, const CallArgs&) { return Variant(r.global); },
                [](R& r, const CallArgs&, const Variant& v) { r.global = v.toBool(); })
            .property(
                "MultiLine", [](R& r, const CallArgs&) { return Variant(r.multiLine); },
                [](R& r, const CallArgs&, const Variant& v) { r.multiLine = v.toBool(); })
            .method("Test", 1, 1, [](R& r, const CallArgs& a) { return Variant(r.test(a.string(0))); })
            .method("Replace", 2, 2,
                    [](R& r, const CallArgs& a) { return Variant(r.replace(a.string(0), a.string(1))); })
            .method("Execute", 1, 1, [](R& r, const CallArgs& a) { return r.execute(a.string(0)); })
            .build();
    return table.invoke(*this, name, kind, args);
}

}  // namespace script::builtins
