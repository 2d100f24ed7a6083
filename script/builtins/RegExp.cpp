#include "script/builtins/RegExp.h"

#include "core/ObjectBinding.h"
#include "core/RunCheck.h"
#include "core/ValueError.h"
#include "script/Errors.h"

#include <QElapsedTimer>
#include <QVarLengthArray>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 32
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
// without the JIT a search may take far longer, so it looks after every one.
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
pcre2_match_context* matchContext() {
    struct Context {
        pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 512 * 1024, nullptr);
        pcre2_match_context* context = pcre2_match_context_create(nullptr);
        Context() {
            if (!stack || !context) return;
            pcre2_jit_stack_assign(context, nullptr, stack);
            pcre2_set_heap_limit(context, 256 * 1024);  // KB
        }
        ~Context() {
            pcre2_match_context_free(context);
            pcre2_jit_stack_free(stack);
        }
    };
    thread_local Context c;
    if (!c.stack || !c.context) raiseError(core::kErrOutOfMemory);
    return c.context;
}

// The language's texts are sequences of UTF-16 code units, and so are what
// its regular expressions match: a character outside the Basic Multilingual
// Plane is two, its high half and its low half, which a pattern names,
// matches and counts apart as any other character ("." takes one half).
// The engine is given each code unit as one character of its own, so that
// the offsets it reports are the text's; a half, which is no character in
// the engine's Unicode, stands for it as one of the private use characters
// from kHalves on, which no code unit can be otherwise.
constexpr char32_t kHalves = 0x10F000;

constexpr char32_t engineCharacter(char16_t unit) {
    return QChar::isSurrogate(unit) ? kHalves + (unit - 0xD800) : char32_t(unit);
}

// Without a branch, and vectorised by the compiler: several code units at a
// time (this reading is a good part of a global Replace's time otherwise).
[[gnu::optimize("tree-vectorize")]] void toEngineText(QStringView text, char32_t* to) {
    const char16_t* from = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char32_t unit = from[i];
        const char32_t half = (unit - 0xD800u) < 0x800u;
        to[i] = unit + half * (kHalves - 0xD800u);
    }
}

// A text as the engine reads it. A short one (a field's value) lies in the
// object itself; a longer one in memory the thread keeps from one text to the
// next, since a text of some ten thousand characters would take fresh pages
// from the system at every call otherwise. The last long text read is kept
// with it, so that the same text again (a layout's several searches in one
// text) is not read again: a text held by a QString of its own stays as it
// is while the kept one shares it, so its place tells it. A text read while
// another is (a script run while the first one's walk looks at its stop) has
// memory of its own, and so has one too long to be kept.
class EngineText {
  public:
    explicit EngineText(const QString& text) : size_(std::size_t(text.size())) {
        if (size_ <= kShortUnits) {
            units_ = short_;
            const auto* from = reinterpret_cast<const char16_t*>(text.constData());
            for (std::size_t i = 0; i < size_; ++i) short_[i] = engineCharacter(from[i]);
            return;
        }
        thread_local Kept kept;
        if (kept.inUse || size_ > kKeptUnits) {
            own_ = std::make_unique_for_overwrite<char32_t[]>(size_);
            units_ = own_.get();
            toEngineText(text, units_);
            return;
        }
        const bool held = text.capacity() > 0;
        if (!held || kept.text.constData() != text.constData() || kept.text.size() != text.size()) {
            kept.text.clear();
            if (kept.size < size_) {
                kept.units.reset();
                kept.size = 0;
                kept.units = std::make_unique_for_overwrite<char32_t[]>(size_);
                kept.size = size_;
            }
            toEngineText(text, kept.units.get());
            if (held) kept.text = text;
        }
        kept.inUse = true;
        kept_ = &kept;
        units_ = kept.units.get();
    }
    ~EngineText() {
        if (kept_) kept_->inUse = false;
    }
    EngineText(const EngineText&) = delete;
    EngineText& operator=(const EngineText&) = delete;

    PCRE2_SPTR data() const { return reinterpret_cast<PCRE2_SPTR>(units_); }
    PCRE2_SIZE size() const { return size_; }

  private:
    static constexpr std::size_t kShortUnits = 64;
    static constexpr std::size_t kKeptUnits = std::size_t(1) << 20;
    struct Kept {
        QString text;
        std::unique_ptr<char32_t[]> units;
        std::size_t size = 0;
        bool inUse = false;
    };
    std::size_t size_;
    Kept* kept_ = nullptr;
    std::unique_ptr<char32_t[]> own_;
    char32_t short_[kShortUnits];
    char32_t* units_ = nullptr;
};

// Where the engine puts the bounds of a match and its groups. The thread
// keeps one for the patterns the JIT compiled, which use nothing else of it,
// so that a search in a row's field does not take and give back memory each
// time; the engine's own matcher keeps in it what a search of its needed
// (up to its bound of memory), so a pattern it matches has one of its own,
// and so has a walk while another one is under way.
class MatchData {
  public:
    MatchData(int pairs, bool jit) {
        thread_local Kept kept;
        if (jit && !kept.inUse) {
            if (!kept.data || pcre2_get_ovector_count(kept.data.get()) < std::uint32_t(pairs))
                kept.data.reset(pcre2_match_data_create(std::uint32_t(pairs), nullptr));
            if (kept.data) {
                kept.inUse = true;
                kept_ = &kept;
                data_ = kept.data.get();
                return;
            }
        }
        own_.reset(pcre2_match_data_create(std::uint32_t(pairs), nullptr));
        if (!own_) raiseError(core::kErrOutOfMemory);
        data_ = own_.get();
    }
    ~MatchData() {
        if (kept_) kept_->inUse = false;
    }
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;

    pcre2_match_data* get() const { return data_; }

  private:
    struct Free {
        void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
    };
    struct Kept {
        std::unique_ptr<pcre2_match_data, Free> data;
        bool inUse = false;
    };
    Kept* kept_ = nullptr;
    std::unique_ptr<pcre2_match_data, Free> own_;
    pcre2_match_data* data_ = nullptr;
};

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
        // As the language has it: under MultiLine "^" also matches after a
        // line break that ends the text; without it "$" matches only at the
        // end of the text, never before a last line feed; a back-reference
        // to a group that took no part in the match matches the empty text.
        std::uint32_t options =
            PCRE2_UTF | PCRE2_ALT_CIRCUMFLEX | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_UNSET_BACKREF;
        if (ignoreCase) options |= PCRE2_CASELESS;
        if (multiLine) options |= PCRE2_MULTILINE;
        std::unique_ptr<pcre2_compile_context, void (*)(pcre2_compile_context*)> context(
            pcre2_compile_context_create(nullptr), pcre2_compile_context_free);
        if (!context) raiseError(core::kErrOutOfMemory);
        pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
        QVarLengthArray<char32_t, 256> units(pattern.size());
        toEngineText(pattern, units.data());
        int error = 0;
        PCRE2_SIZE errorAt = 0;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(units.constData()),
                                         PCRE2_SIZE(units.size()), options, &error, &errorAt, context.get());
        if (!code) {
            // The compiler's own code for a memory it could not get.
            if (error == PCRE2_ERROR_HEAP_FAILED) raiseError(core::kErrOutOfMemory);
            return nullptr;
        }
        // Without the JIT the engine's own matcher does the same work, slower.
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
        return std::make_shared<const Compiled>(code);
    }

    explicit Compiled(pcre2_code* code) : code_(code) {
        std::uint32_t count = 0;
        pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
        captureCount_ = int(count);
        std::size_t jitSize = 0;
        pcre2_pattern_info(code, PCRE2_INFO_JITSIZE, &jitSize);
        checkEvery_ = jitSize > 0 ? kCheckEvery : 1;
    }
    ~Compiled() { pcre2_code_free(code_); }
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;

    int captureCount() const { return captureCount_; }

    // Hands each match of the pattern in text to found, from the start of
    // the text on (only the first unless all); whether there was one. After
    // an empty match the next search begins one code unit on, as in every
    // engine of the language's family ("|a" on "aa" finds three empty
    // matches, never the a's). Every search's outcome is looked at: one the
    // engine gives up on is error 17 wherever it falls, so the answer is
    // whole or none.
    template <typename Found>
    bool walk(const QString& text, bool all, Found&& found) const {
        const MatchData data(captureCount_ + 1, checkEvery_ > 1);
        pcre2_match_context* context = matchContext();
        const EngineText units(text);
        const PCRE2_SPTR subject = units.data();
        const PCRE2_SIZE length = units.size();
        const PCRE2_SIZE* bounds = pcre2_get_ovector_pointer(data.get());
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
            // The text, made here, is whole characters of the engine's.
            const int rc = pcre2_match(code_, subject, length, from, PCRE2_NO_UTF_CHECK, data.get(), context);
            if (rc == PCRE2_ERROR_NOMATCH) break;
            if (rc < 0) matchFailed();
            any = true;
            // rc 0: more groups than the data holds, which it never has.
            found(Hit(text, bounds, rc > 0 ? rc : captureCount_ + 1, captureCount_));
            if (!all) break;
            from = bounds[1];
            if (bounds[1] == bounds[0]) {
                if (from >= length) break;
                ++from;
            }
        }
        return any;
    }

  private:
    pcre2_code* code_;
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

// The pattern as the language writes it, in the library's syntax:
// - \uFFFF is the code unit of that value, the half of a pair as well;
// - a range of a class over halves of pairs holds them, whatever else it holds;
// - \v is the vertical tab alone, where the library's is any vertical space;
// - under MultiLine ^ and $ also match after and before a carriage return
//   (and so between the two of a CR LF): the library's line break is the
//   line feed alone, so that . matches a carriage return as the language
//   documents. A ^ or $ with a quantifier is left to the library, whose
//   error it is.
// What is quoted (\Q...\E), inside a comment, or a verb is copied as it is.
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
