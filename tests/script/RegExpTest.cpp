// Regular expressions answer as the language documents them, on texts whose
// lines end in CR LF as head office's do: each row runs through the script
// engine as a layout would, and its answer is shown with the line-break
// characters named (<CR>, <LF>, <VT>).

#include "ChildCases.h"
#include "ScriptHelpers.h"

#include "core/AppError.h"

#include <gtest/gtest.h>

namespace {

// Answers of one member on one text: Execute lists its matches as
// "count: FirstIndex=Value ...".
const char* const kShowing =
    "Function Shown(v)\n"
    "  Shown = Replace(Replace(Replace(CStr(v), vbCr, \"<CR>\"), vbLf, \"<LF>\"), Chr(11), \"<VT>\")\n"
    "End Function\n"
    "Function Listed(ms)\n"
    "  Listed = ms.Count & \":\"\n"
    "  For Each m In ms : Listed = Listed & \" \" & m.FirstIndex & \"=\" & Shown(m.Value) : Next\n"
    "End Function\n"
    "Function Spans(ms)\n"
    "  Spans = ms.Count & \":\"\n"
    "  For Each m In ms : Spans = Spans & \" \" & m.FirstIndex & \"+\" & m.Length : Next\n"
    "End Function\n";

struct Row {
    const char* pattern;
    const char* flags;    // M MultiLine, G Global, I IgnoreCase
    const char* subject;  // an expression of the language
    const char* answer;   // Test, Listed(Execute) or Replace, on s
    const char* expected;
};

// jit false: the pattern matched by the engine's own matcher alone.
QString answerOf(const Row& row, bool jit = true) {
    const QString flags = QString::fromUtf8(row.flags);
    const auto flag = [&](char letter) {
        return flags.contains(QLatin1Char(letter)) ? QStringLiteral("True") : QStringLiteral("False");
    };
    const QString text = QString::fromUtf8(kShowing) +
                         QStringLiteral("Function Main()\n  Set r = New RegExp\n  r.Pattern = \"") +
                         (jit ? QString() : QStringLiteral("(*NO_JIT)")) +
                         QString::fromUtf8(row.pattern).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                         QStringLiteral("\"\n  r.MultiLine = ") + flag('M') +
                         QStringLiteral("\n  r.Global = ") + flag('G') +
                         QStringLiteral("\n  r.IgnoreCase = ") + flag('I') + QStringLiteral("\n  s = ") +
                         QString::fromUtf8(row.subject) + QStringLiteral("\n  Main = Shown(") +
                         QString::fromUtf8(row.answer) + QStringLiteral(")\nEnd Function\n");
    try {
        return scripttest::runScript(text).toString();
    } catch (const core::AppError& e) {
        return QStringLiteral("error %1").arg(e.number());
    }
}

TEST(ScriptRegExp, AnswersAsTheLanguageDocumentsThemOnCrLfText) {
    const char* const crlf = "\"12\" & vbCrLf & \"34\"";
    const char* const crlfEnded = "\"12\" & vbCrLf & \"34\" & vbCrLf";
    const Row rows[] = {
        // Under MultiLine ^ and $ match after and before CR as well as LF,
        // so also between the two of a CR LF.
        {"^\\d+$", "MG", crlf, "Listed(r.Execute(s))", "2: 0=12 4=34"},
        {"^\\d+$", "M", crlf, "r.Test(s)", "Vero"},
        {"^34$", "M", "\"12\" & vbCr & \"34\" & vbCr", "r.Test(s)", "Vero"},
        {"^", "MG", crlfEnded, "r.Replace(s, \">\")", ">12<CR>><LF>>34<CR>><LF>>"},
        {"$", "MG", crlfEnded, "r.Replace(s, \"<\")", "12<<CR><<LF>34<<CR><<LF><"},
        {"^$", "MG", "\"a\" & vbCrLf & vbCrLf & \"b\"", "Listed(r.Execute(s))", "3: 2= 3= 4="},
        {"^[a-z]+", "MG", "\"uno\" & vbCr & \"due\" & vbLf & \"tre\"", "r.Replace(s, \"*\")", "*<CR>*<LF>*"},
        // . matches CR but not LF: a line's CR stays in what .+ takes.
        {"a.b", "", "\"a\" & vbCr & \"b\"", "r.Test(s)", "Vero"},
        {"a.b", "", "\"a\" & vbLf & \"b\"", "r.Test(s)", "Falso"},
        {"^.+$", "MG", crlf, "Listed(r.Execute(s))", "2: 0=12<CR> 4=34"},
        {".", "G", "\"1\" & vbCrLf & \"2\"", "Listed(r.Execute(s))", "3: 0=1 1=<CR> 3=2"},
        // Without MultiLine ^ is the start and $ the end of the text alone.
        {"\\d+$", "", "\"12\" & vbLf", "r.Test(s)", "Falso"},
        {"\\d+$", "G", crlf, "Listed(r.Execute(s))", "1: 4=34"},
        {"^\\d+$", "G", crlf, "Listed(r.Execute(s))", "0:"},
        {"^", "G", crlfEnded, "r.Replace(s, \">\")", ">12<CR><LF>34<CR><LF>"},
        {"$", "G", crlfEnded, "r.Replace(s, \"<\")", "12<CR><LF>34<CR><LF><"},
        // ^ and $ inside a class, quoted or with a quantifier keep their
        // meaning (the last an error, as the language has it).
        {"[$^]", "MG", "\"a$b^\" & vbCrLf", "r.Replace(s, \"-\")", "a-b-<CR><LF>"},
        {"\\^\\$", "M", "\"^$\"", "r.Test(s)", "Vero"},
        {"^*", "M", crlf, "r.Test(s)", "error 5017"},
        // \v is the vertical tab alone, in and out of classes.
        {"\\v", "G", "\"a\" & vbCrLf & \"b\" & vbVerticalTab & \"c\"", "r.Replace(s, \"\")", "a<CR><LF>bc"},
        {"[\\v]", "G", "vbCr & vbVerticalTab & vbLf", "r.Replace(s, \"-\")", "<CR>-<LF>"},
        {"[^\\v]", "G", "vbCr & vbVerticalTab & vbLf", "r.Replace(s, \"-\")", "-<VT>-"},
        {"\\s+", "G", "\"a \" & vbCrLf & vbVerticalTab & \"b\"", "r.Replace(s, \"_\")", "a_b"},
        {"\\u0041\\u00e8", "", "\"xAè\"", "r.Test(s)", "Vero"},
        // After an empty match the walk moves on one character.
        {"|a", "G", "\"aa\"", "r.Replace(s, \"-\")", "-a-a-"},
        {"a*?", "G", "\"aa\"", "Listed(r.Execute(s))", "3: 0= 1= 2="},
        {"x*", "G", "\"a\" & vbCrLf", "r.Replace(s, \"-\")", "-a-<CR>-<LF>-"},
        {"a|", "G", "\"ba\"", "r.Replace(s, \"-\")", "-b--"},
        // A back-reference to a group that took no part matches empty.
        {"(a)?b\\1", "G", "\"b aba\"", "Listed(r.Execute(s))", "2: 0=b 2=aba"},
        {"^(x)?\\1$", "", "\"\"", "r.Test(s)", "Vero"},
        {"(a)|b\\1", "G", "\"ab\"", "r.Replace(s, \"[$&]\")", "[a][b]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pattern) + " " + row.flags + " on " + row.subject + ": " + row.answer);
        EXPECT_EQ(answerOf(row).toStdString(), row.expected);
    }
}

// The language's texts are UTF-16 code units, and so is what its regular
// expressions match: a character outside the Basic Multilingual Plane is its
// two halves, which a class or a range of halves holds, "." takes one by
// one, and FirstIndex and Length count, as Len and Mid do. Each row answers
// the same with the JIT and with the engine's own matcher alone.
TEST(ScriptRegExp, HalvesOfPairsAreCodeUnitsAsInTheLanguage) {
    const char* const pair = "ChrW(&HD83D) & ChrW(&HDE00)";
    const char* const between = "\"a\" & ChrW(&HD83D) & ChrW(&HDE00) & \"b\"";
    const char* const spans = "Spans(r.Execute(s))";
    const Row rows[] = {
        // Classes and ranges of halves: the pair's halves, or a lone one.
        {"[\\uD800-\\uDBFF]", "G", between, spans, "1: 1+1"},
        {"[\\uDC00-\\uDFFF]", "G", between, spans, "1: 2+1"},
        {"[\\uD800-\\uDFFF]", "G", between, spans, "2: 1+1 2+1"},
        {"[\\uD800-\\uDFFF]+", "G", between, spans, "1: 1+2"},
        {"[^\\uD800-\\uDFFF]+", "G", between, spans, "2: 0+1 3+1"},
        {"[\\uD800-\\uDFFF]", "G", "\"x\" & ChrW(&HDE00) & \"y\" & ChrW(&HD83D)", spans, "2: 1+1 3+1"},
        {"[\xF0\x9F\x98\x80]", "G", pair, spans, "2: 0+1 1+1"},
        // Ranges from other code units into the halves or past them.
        {"[\\u0041-\\uDBFF]+", "G", "\"A\" & ChrW(&HE000) & ChrW(&HD83D) & ChrW(&HDE00)", spans,
         "2: 0+1 2+1"},
        {"[\\uDC00-\\uFFFF]", "G", "\"A\" & ChrW(&HE000) & ChrW(&HD83D) & ChrW(&HDE00)", spans, "2: 1+1 3+1"},
        {"[\\u0080-\\uFFFF]+", "G", "\"è\" & ChrW(&HD83D) & ChrW(&HDE00) & \"a\"", spans, "1: 0+3"},
        {"[\\x00-\\uDBFF]+", "G", "\"A\" & ChrW(&HE000) & ChrW(&HD83D) & ChrW(&HDE00)", spans, "2: 0+1 2+1"},
        {"[^\\0-\\uD7FF]", "G", "\"A\" & ChrW(&HE000) & ChrW(&HD83D) & ChrW(&HDE00)", spans,
         "3: 1+1 2+1 3+1"},
        {"[\\uDBFF-\\uD800]", "", pair, spans, "error 5017"},
        {"[\\uE000-\\uD800]", "", pair, spans, "error 5017"},
        {"[\\uD83D\\uDE00-\\uD83D\\uDE4F]", "", pair, spans, "error 5017"},
        // A half named alone, two halves in either order, a half by ".".
        {"\\uD83D\\uDE00", "G", "\"x\" & ChrW(&HD83D) & ChrW(&HDE00)", spans, "1: 1+2"},
        {"\\uDE00", "G", "ChrW(&HD83D) & ChrW(&HDE00) & ChrW(&HD83D) & ChrW(&HDE00)", spans, "2: 1+1 3+1"},
        {"\\uDE00\\uD83D", "G", "ChrW(&HD83D) & ChrW(&HDE00) & ChrW(&HD83D) & ChrW(&HDE00)", spans, "1: 1+2"},
        {".", "G", pair, spans, "2: 0+1 1+1"},
        {"^.$", "", pair, "r.Test(s)", "Falso"},
        {"^..$", "", pair, "r.Test(s)", "Vero"},
        {"", "G", "\"a\" & ChrW(&HD83D) & ChrW(&HDE00)", spans, "4: 0+0 1+0 2+0 3+0"},
        // Looking behind or at a line's start before a half.
        {"(?<=x)", "G", "\"x\" & ChrW(&HDE00)", spans, "1: 1+0"},
        {"(?<=x)", "G", "\"x\" & ChrW(&HD83D)", spans, "1: 1+0"},
        {"(?<=\\uD83D)\\uDE00", "G", pair, spans, "1: 1+1"},
        {"^", "MG", "\"a\" & vbLf & ChrW(&HDE00)", spans, "2: 0+0 2+0"},
        {"^\\uDE00", "MG", "\"a\" & vbCr & ChrW(&HDE00)", spans, "1: 2+1"},
        {"\\b", "G", "\"a\" & ChrW(&HDE00)", spans, "2: 0+0 1+0"},
        // The rest of the BMP as before: \w is ASCII, IgnoreCase Unicode.
        {"\\w+", "G", "\"città\"", spans, "1: 0+4"},
        {"^città$", "I", "\"CITTÀ\"", "r.Test(s)", "Vero"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pattern) + " " + row.flags + " on " + row.subject);
        EXPECT_EQ(answerOf(row).toStdString(), row.expected) << "with the JIT";
        EXPECT_EQ(answerOf(row, false).toStdString(), row.expected) << "without the JIT";
    }
}

// Each match's sub-matches count in what one Execute may gather: past it,
// error 7 at once, whatever memory or time the machine has.
TEST(ScriptRegExp, SubMatchesCountInWhatExecuteGathers) {
    const QString empties = QStringLiteral("()").repeated(2000);
    const QString re = QStringLiteral("Set r = New RegExp\nr.Global = True\n");
    scripttest::checkInChild({
        {"two thousand empty groups over 60 000 characters",
         re + "r.Pattern = \"" + empties + "\"\nSet ms = r.Execute(String(60000, \"a\"))", "error:7@4"},
        {"an empty group at each of 131 072 places: the bound whole",
         re + "r.Pattern = \"()\"\nWScript.Echo r.Execute(String(131071, \"a\")).Count", "ok:131072"},
        {"one place more", re + "r.Pattern = \"()\"\nSet ms = r.Execute(String(131072, \"a\"))", "error:7@4"},
        {"matches without groups",
         re + "r.Pattern = \"a\"\nWScript.Echo r.Execute(String(262144, \"a\")).Count", "ok:262144"},
    });
}

}  // namespace
