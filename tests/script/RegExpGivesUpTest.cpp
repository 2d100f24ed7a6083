// Patterns on which the engine gives up (its limit of steps or of stack for
// one search), put where a search around them still finds matches: every
// member that matches answers whole or ends in error 17, never with part of
// its answer. Run in a child process (ChildCases.h), where a pattern that
// hangs or crashes fails the test instead of ending the run.

#include "ChildCases.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Bodies whose backtracking on a run of a's explodes; each needs a "b", which
// the text lacks, so no body ever matches it.
const char* const kBodies[] = {
    "(?:a+)+b", "(a|aa)+b", "(a*)*b", "(?:a|a)*b", "((a+)+)+b", "(\\w+\\s?)+b", "(?:a?a?)+b",
};

// Where a body B stands in the pattern; the first matches the text's first
// character without the body and runs into it one character on.
const char* const kPlacements[] = {
    "c|B", "B", "B|", "|B", "(?:|B)", "(?:B|)", "(?:B)?", "(?:B)*", "B|c", "a?B", "(?=a)B", "x*|B", "\\b|B",
};

// For each placement, four answers: Execute with Global, Execute without,
// Replace with Global, Test. The whole answer is the one of the pattern with
// the body replaced by one that never matches, since the body matches
// nowhere in the text. Each answer is "E" (error 17) or "F" (the whole
// answer); any other is echoed with its placement. Last comes the line of
// the first placement.
QString tableScript(const QString& body) {
    QString placements;
    for (const char* p : kPlacements)
        placements += (placements.isEmpty() ? "\"" : ", \"") + QString::fromUtf8(p) + "\"";
    QString quotedBody = body;
    quotedBody.replace("\"", "\"\"");
    return QStringLiteral(
               "Function Listed(ms)\n"
               "  Listed = ms.Count & \":\"\n"
               "  For Each m In ms : Listed = Listed & \" \" & m.FirstIndex & \"+\" & m.Length : Next\n"
               "End Function\n"
               "Function Answer(r, member, s)\n"
               "  Select Case member\n"
               "  Case 0 : r.Global = True : Answer = Listed(r.Execute(s))\n"
               "  Case 1 : r.Global = False : Answer = Listed(r.Execute(s))\n"
               "  Case 2 : r.Global = True : Answer = r.Replace(s, \"[$&]\")\n"
               "  Case 3 : Answer = CStr(r.Test(s))\n"
               "  End Select\n"
               "End Function\n"
               "Function Cell(placement, member, s)\n"
               "  Set r = New RegExp\n"
               "  r.Pattern = Replace(placement, \"B\", \"(?!)\")\n"
               "  whole = Answer(r, member, s)\n"
               "  r.Pattern = Replace(placement, \"B\", \"%1\")\n"
               "  On Error Resume Next\n"
               "  got = Answer(r, member, s)\n"
               "  If Err.Number = 17 Then\n"
               "    Cell = \"E\"\n"
               "  ElseIf Err.Number <> 0 Then\n"
               "    Cell = \"(error \" & Err.Number & \")\"\n"
               "  ElseIf got = whole Then\n"
               "    Cell = \"F\"\n"
               "  Else\n"
               "    Cell = \"(\" & got & \" of \" & whole & \")\"\n"
               "  End If\n"
               "End Function\n"
               "s = \"c\" & String(40, \"a\") & \"X\"\n"
               "For Each p In Array(%2)\n"
               "  line = \"\"\n"
               "  For member = 0 To 3 : line = line & Cell(p, member, s) : Next\n"
               "  If Replace(Replace(line, \"E\", \"\"), \"F\", \"\") <> \"\" Then WScript.Echo p, line\n"
               "Next\n"
               "For member = 0 To 3 : first = first & Cell(\"c|B\", member, s) : Next\n"
               "WScript.Echo first\n")
        .arg(quotedBody, placements);
}

// "c|B" matches the first character and runs into the body at the next: a
// global Execute and Replace end in error 17 there, while the first match
// alone and Test are answered whole.
TEST(ScriptRegExp, AnEngineThatGivesUpIsAnErrorNeverPartOfTheAnswer) {
    std::vector<scripttest::Case> cases;
    for (const char* body : kBodies) cases.push_back({body, tableScript(QString::fromUtf8(body)), "ok:EFEF"});
    scripttest::checkInChild(cases);
}

}  // namespace
