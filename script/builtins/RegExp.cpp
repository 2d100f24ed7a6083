#include "script/builtins/RegExp.h"
#include "script/builtins/RegExpPattern.h"

#include "core/ObjectBinding.h"
#include "core/RunCheck.h"
#include "core/ValueError.h"
#include "script/Errors.h"

#include <QElapsedTimer>
#include <QVarLengthArray>
#include <algorithm>
#include <cstdint>
#include <memory>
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
