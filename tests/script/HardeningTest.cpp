// Script texts that must end in a result or in the language's error, never in
// a crash: they run in a child process (ChildCases.h). Also the conversions
// at their bounds, regular expressions and classes that refer to themselves.

#include "ChildCases.h"
#include "ScriptHelpers.h"

#include "core/Object.h"
#include "core/Prompt.h"
#include "core/ValueError.h"
#include "script/Errors.h"
#include "script/builtins/Dictionary.h"

#include <gtest/gtest.h>
#include <QThread>

using scripttest::describe;
using scripttest::evalExpr;

namespace {

using scripttest::Case;
using scripttest::checkInChild;
using scripttest::repeated;

// Each row gives a name, a script text and the expected end, written as "ok:" and the echoed
// output or "error:" and the error number, with "@" and the line where one is given. Where a long
// run of an operator can still be folded, the script must finish; where a run of prefixes,
// parentheses or members nests, it must end in error 28 on its line. The last four rows cover the
// largest Long bound: it needs more memory than an array can get (error 7), while one past it
// fails converting (error 6).
TEST(ScriptHardening, NoTextCrashesTheEngine) {
    // The first line of a repeated text is the seed, and then the piece follows count times: "x =
    // 0" with " + 2 * 3 - 1" twenty thousand times gives 20000 × 5 = 100000. In the comparisons
    // row the first "=" assigns, "1 = 1" is true (-1), and every further "= 1" compares a non-1
    // value, so the echo is false.
    checkInChild({
        {"20 000 additions on one line", repeated("x = 1", " + 1", 19999) + "\nWScript.Echo x", "ok:20000"},
        {"20 000 joins on one line", repeated("x = \"a\"", " & \"a\"", 19999) + "\nWScript.Echo Len(x)",
         "ok:20000"},
        {"1 000 000 additions", repeated("x = 1", "+1", 999999) + "\nWScript.Echo x", "ok:1000000"},
        {"a long mixed run", repeated("x = 0", " + 2 * 3 - 1", 20000) + "\nWScript.Echo x", "ok:100000"},
        {"a long run of comparisons", repeated("x = 1", " = 1", 20000) + "\nWScript.Echo x", "ok:Falso"},
        {"a long run in a constant", repeated("Const C = 1", " + 1", 19999) + "\nWScript.Echo C", "ok:20000"},
        {"50 000 Not", "x = 1\nx = " + repeated("", "Not ", 50000) + "True", "error:28@2"},
        {"200 000 unary minus", "x = " + repeated("", "-", 200000) + "1", "error:28@1"},
        {"200 000 unary plus", "x = " + repeated("", "+", 200000) + "1\nWScript.Echo x", "ok:1"},
        {"100 000 parentheses", "x = " + repeated("", "(", 100000) + "1" + repeated("", ")", 100000),
         "error:28@1"},
        {"a chain of 100 000 members",
         "Set d = CreateObject(\"Scripting.Dictionary\")\nx = d" + repeated("", ".Item(1)", 100000),
         "error:28@2"},
        {"a chain of 100 000 indexes", "Dim a(1)\nx = a" + repeated("", "(1)", 100000), "error:28@2"},
        {"Dim at the largest bound", "Dim a(2147483647)", "error:7@1"},
        {"ReDim at the largest bound", "Dim a()\nReDim a(2147483647)", "error:7@2"},
        {"ReDim past the largest bound", "ReDim a(2147483648)", "error:6@1"},
        {"a class field at the largest bound", "Class K\nPublic f(2147483647)\nEnd Class", "error:7@2"},
    });
}

// Recursion without an end stops with "out of stack space" before the
// thread's stack runs out: on the main thread, where the call depth limit
// comes first, and on a thread whose small stack the engine must watch
// itself. Each thread's limit is found once and kept: the second and the
// third case on a thread run with what the first found.
TEST(ScriptHardening, EndlessRecursionEndsInError28OnEveryThread) {
    // The same list runs on every thread below, so each case must give the same answer whatever
    // limit stops it first. The mutual recursion row leaves out the line because either function
    // may be the one running when the limit is hit. The row that counts down to 0 checks that a
    // bounded depth of 50 still finishes.
    const std::vector<Case> cases = {
        {"a function calling itself", "Function F(n)\nF = F(n + 1)\nEnd Function\nx = F(1)", "error:28@2"},
        {"a function calling itself inside built-ins' arguments",
         "Function F(n)\nF = Len(Mid(CStr(F(n + 1)), 1, 2)) & \"x\"\nEnd Function\nx = F(1)", "error:28@2"},
        {"a sub calling itself by reference", "Sub S(ByRef n)\nn = n + 1\nS n\nEnd Sub\nx = 0\nS x",
         "error:28@3"},
        {"two functions calling each other",
         "Function A(n)\nA = B(n) + 1\nEnd Function\nFunction B(n)\nB = A(n) + 1\nEnd Function\n"
         "WScript.Echo A(1)",
         "error:28"},
        {"a method of a class calling itself",
         "Class K\nFunction M(n)\nM = Me.M(n + 1)\nEnd Function\nEnd Class\nSet obj = New K\nx = obj.M(1)",
         "error:28@3"},
        {"Class_Initialize making another instance",
         "Class K\nPrivate o\nPrivate Sub Class_Initialize()\nSet o = New K\nEnd Sub\nEnd Class\n"
         "Set obj = New K",
         "error:28@4"},
        {"the engine still runs afterwards",
         "Function F(n)\nIf n = 0 Then\nF = 0\nElse\nF = F(n - 1) + 1\nEnd If\nEnd Function\n"
         "WScript.Echo F(50)",
         "ok:50"},
        {"deep nesting in one expression",
         "x = " + repeated("", "(", 100000) + "1" + repeated("", ")", 100000), "error:28@1"},
    };
    {
        // Names the run in any failure, so a case that fails on one thread can be told from the
        // same case on another.
        SCOPED_TRACE("main thread");
        checkInChild(cases);
    }
    // A smaller and a larger stack than the run is likely to need, so the engine's own watch of
    // the stack must stop each case before the thread's real stack is used up.
    for (const int stackKb : {768, 2048}) {
        SCOPED_TRACE(QStringLiteral("a thread with %1 KB of stack").arg(stackKb).toStdString());
        // The second argument asks the child to run the list on a thread with that many kilobytes
        // of stack.
        checkInChild(cases, {stackKb});
    }
}

// Rows check how odd but valid texts parse and how values mix when running. The expected outputs
// use the words the engine prints for true and false.
TEST(ScriptHardening, LanguageConformance) {
    // For the hex rows, a value with "&" that fits 16 bits signed still gets VarType 2:
    // &hFFFF8000& is -32768 and gives 2, while &hFFFF7FFF& is -32769 and gives 3. In the step row,
    // "-3" from 10 takes i through 10, 7, 4 and 1, so the loop runs four times.
    checkInChild({
        // Parsing.
        {"a number too small to hold is 0", "WScript.Echo 1e-400, 2E-500 * 3", "ok:0 0"},
        {"& before a name that starts with h", "hi = \"y\"\nWScript.Echo \"x\" &hi", "ok:xy"},
        {"=>, =< and ><", "WScript.Echo 3 => 2, 2 =< 3, 1 >< 2, 2 >< 2", "ok:Vero Vero Vero Falso"},
        {"a Function inside an If block",
         "If False Then\nFunction F()\nF = 5\nEnd Function\nEnd If\nWScript.Echo F()", "ok:5"},
        {"a Sub inside a loop", "For i = 1 To 2\nSub S(v)\nWScript.Echo v\nEnd Sub\nNext\nS 3", "ok:3"},
        {"End on the line of the last statement",
         "Function G()\nG = 7 End Function\nSub S()\nWScript.Echo G() End Sub\nClass K\nPublic v End "
         "Class\nS",
         "ok:7"},
        {"End Property on the line of the last statement",
         "Class K\nProperty Get P()\nP = 4 End Property\nEnd Class\nSet obj = New K\nWScript.Echo obj.P",
         "ok:4"},
        {"Property as a variable name", "Property = 3\nWScript.Echo Property + 1", "ok:4"},
        {"indexing an expression in parentheses", "x = Array(10, 20)\ny = (x)(1)\nWScript.Echo y", "ok:20"},
        {"Call of a name in parentheses", "Sub F(v)\nWScript.Echo \"f\" & v\nEnd Sub\nx = 4\nCall (F)(x)",
         "ok:f4"},
        {"a second procedure of the same name",
         "Function H()\nH = 1\nEnd Function\nFunction H()\nH = 2\nEnd Function\nWScript.Echo H()", "ok:2"},
        // Running.
        {"texts against flag literals", "WScript.Echo \"true\" <> True, \"\" = True, \"-1\" = True",
         "ok:Vero Falso Vero"},
        {"Select Case with a text case before the number",
         "Select Case 3\nCase \"test\"\nWScript.Echo \"test\"\nCase 3\nWScript.Echo \"tre\"\nEnd Select",
         "ok:tre"},
        {"CBool of the written flags", "WScript.Echo CBool(\"#TRUE#\"), CBool(\"#FALSE#\")", "ok:Vero Falso"},
        {"For from a text", "n = 0\nFor i = \"1\" To 2\nn = n + 1\nNext\nWScript.Echo n", "ok:2"},
        {"For to a text", "n = 0\nFor i = 1 To \"2\"\nn = n + 1\nNext\nWScript.Echo n", "ok:2"},
        {"For by a text step", "n = 0\nFor i = 10 To 1 Step \"-3\"\nn = n + 1\nNext\nWScript.Echo n", "ok:4"},
        {"ReDim declares under Option Explicit",
         "Option Explicit\nReDim u(3)\nu(3) = 5\nWScript.Echo UBound(u), u(3)", "ok:3 5"},
        {"ReDim declares a local under Option Explicit",
         "Option Explicit\nSub S\nReDim w(1)\nw(1) = 2\nWScript.Echo w(1)\nEnd Sub\nS", "ok:2"},
        {"ReDim in a procedure keeps the script's array",
         "Dim g()\nSub S\nReDim g(2)\nEnd Sub\nS\nWScript.Echo UBound(g)", "ok:2"},
        {"&-suffixed hex literals", "WScript.Echo VarType(&h10&), VarType(&hFFFF&), &hFFFF&, VarType(&hFFFF)",
         "ok:2 3 65535 2"},
        {"&-suffixed hex literals that fit 16 bits as 32-bit values",
         "WScript.Echo VarType(&hFFFFFFFF&), &hFFFFFFFF&, VarType(&hFFFFFFFE &), &hFFFFFFFE &, "
         "VarType(&hFFFF8000&), VarType(&hFFFF7FFF&), &h7FFFFFFF&",
         "ok:2 -1 2 -2 2 3 2147483647"},
        {"a hex literal joined after a blank", "x = &h10 & \"a\"\ny = &hA & _\n\"b\"\nWScript.Echo x, y",
         "ok:16a 10b"},
        {"ReDim of a fixed array before the conversion", "Dim a(2)\nReDim a(\"x\")", "error:10@2"},
    });
}

// Each row is run directly with evalExpr in this process, not in a child, so a wrong answer shows
// as a plain mismatch.
TEST(ScriptHardening, ConversionsAtTheirBounds) {
    struct Row {
        const char* expr;
        // An AppError is turned into its number as text, so a value and an error compare against
        // one string: CByte(255.5) rounds to 256, past 255, and gives "6".
        const char* expected;  // TypeName:text, or the error number
    };
    // Numbers just past a type's range give error 6. So does an index or count past the Long
    // range, before any bound is checked. Array(1, 2) has upper bound 1, so its index 2 gives
    // error 9. A negative length in Left gives error 5.
    const Row rows[] = {
        {"CByte(255)", "Byte:255"},
        {"CByte(256)", "6"},
        {"CByte(300)", "6"},
        {"CByte(-1)", "6"},
        {"CByte(0)", "Byte:0"},
        {"CByte(255.5)", "6"},
        {"CByte(CLng(-1))", "6"},
        {"CInt(32767)", "Integer:32767"},
        {"CInt(32768)", "6"},
        {"CInt(-32768)", "Integer:-32768"},
        {"CInt(-32769)", "6"},
        {"CInt(32767.5)", "6"},
        {"CLng(2147483647)", "Long:2147483647"},
        {"CLng(2147483648)", "6"},
        {"CLng(-2147483648)", "Long:-2147483648"},
        {"CLng(-2147483649)", "6"},
        {"CCur(\"922337203685477,5807\")", "Currency:922337203685477,5807"},
        {"CCur(922337203685478)", "6"},
        {"CCur(-922337203685478)", "6"},
        {"CSng(3.4E+38) > 0", "Boolean:Vero"},
        {"CSng(3.5E+38)", "6"},
        {"CSng(-3.5E+38)", "6"},
        {"Array(1, 2)(2147483648)", "6"},
        {"Array(1, 2)(2)", "9"},
        {"Mid(\"abc\", 2147483648)", "6"},
        {"Mid(\"abc\", 2, 2147483648)", "6"},
        {"Left(\"abc\", 2147483648)", "6"},
        {"Left(\"abc\", -1)", "5"},
        {"String(2147483648, \"a\")", "6"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expr);
        QString got;
        // The catch covers only core::AppError; any other exception escapes the loop and fails the
        // whole test.
        try {
            got = describe(evalExpr(QString::fromUtf8(r.expr)));
        } catch (const core::AppError& e) {
            got = QString::number(e.number());
        }
        EXPECT_EQ(got.toStdString(), r.expected);
    }
    // Assignments to array elements convert their index the same way.
    EXPECT_EQ(scripttest::errorOf("Sub Main\nDim a(2)\na(2147483648) = 1\nEnd Sub").number(), 6);
    EXPECT_EQ(scripttest::errorOf("Sub Main\nDim a(2)\na(-1) = 1\nEnd Sub").number(), 9);
}

// Each body sets T, and runBody returns it, so describe shows both its type name and its text.
TEST(ScriptHardening, RegExp) {
    struct Row {
        const char* body;  // statements setting T
        const char* expected;
    };
    // In the Execute row, "(\d)(x)?" on "a1b2x" matches "1" at index 1 with an empty second group,
    // then "2x" at index 3 with length 2. Without Global, Replace changes only the first match:
    // "foo" gives "f0o".
    const Row rows[] = {
        {"Set r = New RegExp\nr.Pattern = \"^A\\d+$\"\nT = r.Test(\"A123\") & r.Test(\"a123\") & "
         "r.Test(\"A12x\")",
         "String:VeroFalsoFalso"},
        {"Set r = New RegExp\nr.Pattern = \"^a\\d+$\"\nr.IgnoreCase = True\nT = r.Test(\"A123\")",
         "Boolean:Vero"},
        {"Set r = New RegExp\nr.Pattern = \"(\\w+)@(\\w+)\"\nT = r.Replace(\"x@y, u@v\", \"$2 at $1\")",
         "String:y at x, u@v"},
        {"Set r = New RegExp\nr.Pattern = \"(\\w+)@(\\w+)\"\nr.Global = True\nT = r.Replace(\"x@y, u@v\", "
         "\"[$&]$$\")",
         "String:[x@y]$, [u@v]$"},
        {"Set r = New RegExp\nr.Pattern = \"o\"\nT = r.Replace(\"foo\", \"0\")", "String:f0o"},
        {"Set r = New RegExp\nr.Pattern = \"(\\d)(x)?\"\nr.Global = True\nSet ms = r.Execute(\"a1b2x\")\n"
         "T = ms.Count\nFor Each m In ms\nT = T & \";\" & m.FirstIndex & \",\" & m.Length & \",\" & m.Value "
         "& "
         "\",\" & m.SubMatches.Count & \",\" & m.SubMatches(0) & \",\" & IsEmpty(m.SubMatches(1))\nNext",
         "String:2;1,1,1,2,1,Vero;3,2,2x,2,2,Falso"},
        {"Set r = New RegExp\nr.Pattern = \"\\d\"\nSet ms = r.Execute(\"1 2 3\")\nT = ms.Count & ms(0)",
         "String:11"},
        {"Set r = New RegExp\nr.Pattern = \"^b\"\nr.MultiLine = True\nr.Global = True\nT = "
         "r.Execute(\"a\" & vbLf & \"b\").Count",
         "Long:1"},
        {"Set r = New RegExp\nr.Pattern = \"^b\"\nT = r.Execute(\"a\" & vbLf & \"b\").Count", "Long:0"},
        // Under MultiLine "^" matches after a line break that ends the text
        // too, and after a CR as after a LF.
        {"Set r = New RegExp\nr.Pattern = \"^\"\nr.MultiLine = True\nr.Global = True\nSet ms = "
         "r.Execute(\"a\" & vbLf)\nT = ms.Count & \" \" & ms(1).FirstIndex & \" \" & r.Replace(\"a\" & vbLf, "
         "\">\") & \"|\" & r.Replace(\"a\" & vbCrLf & vbLf, \">\")",
         "String:2 2 >a\n>|>a\r>\n>\n>"},
        {"Set r = New RegExp\nr.Pattern = \"^\"\nr.Global = True\nT = r.Replace(\"a\" & vbLf, \">\")",
         "String:>a\n"},
        // A half of a broken pair is a code unit as any other.
        {"Set r = New RegExp\nr.Pattern = \"[^b]\"\nr.Global = True\nT = r.Replace(\"a\" & ChrW(&HD800) & "
         "\"b\", \"-\") = \"--b\"",
         "Boolean:Vero"},
        {"Set r = New RegExp\nr.Pattern = \"\\u0041\"\nT = r.Test(\"xAx\")", "Boolean:Vero"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.body);
        // The catch records an error as a failure and goes on, so one broken row still lets the
        // others report.
        try {
            EXPECT_EQ(describe(scripttest::runBody(QString::fromUtf8(r.body))).toStdString(), r.expected);
        } catch (const core::AppError& e) {
            ADD_FAILURE() << "error " << e.number() << ": " << e.description().toStdString();
        }
    }
    // A pattern the language refuses, with the script's line.
    const auto e =
        scripttest::errorOf("Sub Main\nSet r = New RegExp\nr.Pattern = \"(a\"\nx = r.Test(\"a\")\nEnd Sub");
    EXPECT_EQ(e.number(), 5017);
    EXPECT_EQ(e.line(), 4);
    // A class of the script's own named RegExp comes first.
    EXPECT_EQ(describe(scripttest::runScript("Class RegExp\nPublic Pattern\nEnd Class\nFunction Main()\nMain "
                                             "= TypeName(New RegExp)\nEnd Function")),
              "String:RegExp");
}

// No text grows past the longest one a value holds: error 7 at once, not
// gigabytes; a text of exactly that length is still made.
TEST(ScriptHardening, TextsStopAtTheirLongestLength) {
    // half is more than half the longest length, so two halves together pass it by at least one.
    // Replacing each space by "ab" doubles half, which also passes it.
    const QString longest = QString::number(core::kMaxTextLength);
    const QString half = QString::number(core::kMaxTextLength / 2 + 1);
    // "$`" copies the text before the match, here half spaces, so writing it twice for the one "a"
    // builds a text longer than the limit. The last row checks that error 7 can be caught and the
    // engine keeps running.
    checkInChild({
        {"Space of the largest count", "x = Space(&H7FFFFFFF)", "error:7@1"},
        {"String of the largest count", "x = String(2147483647, \"x\")", "error:7@1"},
        {"Space of the longest text", "x = Space(" + longest + ")\nWScript.Echo Len(x)", "ok:" + longest},
        {"one character more with &", "x = Space(" + longest + ")\nx = x & \"a\"", "error:7@2"},
        {"one character more with +", "x = Space(" + longest + ")\ny = x + \"a\"", "error:7@2"},
        {"a text doubled for ever", "s = \"x\"\nDo\ns = s & s\nLoop", "error:7@3"},
        {"a text doubled through another", "s = \"x\"\nDo\nt = s\ns = t & s\nLoop", "error:7@4"},
        {"Replace growing a text", "s = Space(" + half + ")\ns = Replace(s, \" \", \"ab\")", "error:7@2"},
        {"Join of long parts", "a = Array(Space(" + half + "), Space(" + half + "))\nx = Join(a, \"\")",
         "error:7@2"},
        {"a regular expression's replacement copying the text",
         "Set r = New RegExp\nr.Pattern = \"a\"\nx = r.Replace(Space(" + half + ") & \"a\", \"$`$`\")",
         "error:7@3"},
        {"the engine goes on afterwards",
         "On Error Resume Next\nx = Space(&H7FFFFFFF)\nWScript.Echo Err.Number, Err.Description",
         "ok:7 Memoria esaurita"},
    });
}

// Class_Terminate runs once the statement that let go of the instance is
// done, never inside the change that dropped it: each case below changed,
// from the terminate, the very variable, array or dictionary being changed.
TEST(ScriptHardening, TerminateRunsAfterTheStatement) {
    // The class's Class_Terminate body is put in through %1, so each row chooses what the
    // terminate changes.
    const QString cls = QStringLiteral("Class C\nSub Class_Terminate\n%1\nEnd Sub\nEnd Class\n");
    // Declares o, a, d, n and keep at script level, so the terminate and the body share them. In
    // the first row, o = "x" drops the instance, and the terminate's o = 5 comes after the
    // assignment, so o ends as 5.
    auto withTerminate = [&](const char* terminate, const char* body) {
        return QStringLiteral("Dim o, a, d, n, keep\n") + cls.arg(QString::fromUtf8(terminate)) +
               QString::fromUtf8(body);
    };
    // Kept apart so the dictionary rows can put it before their body with std::string and pass the
    // result through c_str() while the temporary lives.
    const char* dict = "Set d = CreateObject(\"Scripting.Dictionary\")\n";
    // In the row where the terminate makes and drops another instance, each drop starts one more
    // terminate. The row expects the chain to stop with n at 5000 and the script to go on, not to
    // recurse without end. A division by zero inside a terminate must not reach the script.
    checkInChild({
        {"the variable being assigned", withTerminate("o = 5", "Set o = New C\no = \"x\"\nWScript.Echo o"),
         "ok:5"},
        {"Erase of the array that ReDim makes again",
         withTerminate("ReDim a(5)", "ReDim a(2)\nSet a(1) = New C\nErase a\nWScript.Echo UBound(a)"),
         "ok:5"},
        {"ReDim of the array that Erase empties",
         withTerminate("Erase a",
                       "ReDim a(3)\nSet a(2) = New C\nReDim a(0)\nOn Error Resume Next\nx = UBound(a)\n"
                       "WScript.Echo Err.Number"),
         "ok:9"},
        {"Remove from the dictionary that RemoveAll empties",
         withTerminate("d.RemoveAll",
                       (std::string(dict) + "d.Add 1, \"a\"\nd.Add 2, New C\nd.Add 3, \"c\"\nd.Remove 2\n"
                                            "WScript.Echo d.Count")
                           .c_str()),
         "ok:0"},
        {"an item set while the terminate adds one",
         withTerminate("d.Add \"k2\", 3",
                       (std::string(dict) + "Set d(\"k\") = New C\nd(\"k\") = 1\nWScript.Echo d(\"k\"), "
                                            "d(\"k2\"), d.Count")
                           .c_str()),
         "ok:1 3 2"},
        {"an element set while the terminate replaces the array",
         withTerminate("a = Array(\"t\", \"u\")",
                       "a = Array(New C, \"b\")\na(0) = \"q\"\nWScript.Echo Join(a)"),
         "ok:t u"},
        {"a terminate that keeps Me runs once",
         withTerminate("n = n + 1\nSet keep = Me",
                       "Set keep = New C\nSet keep = Nothing\nSet keep = Nothing\nWScript.Echo n"),
         "ok:1"},
        {"a terminate that makes and drops an instance of its class ends",
         withTerminate("n = n + 1\nDim x\nSet x = New C", "Set o = New C\nSet o = Nothing\nWScript.Echo n"),
         "ok:5000"},
        {"an error in a terminate goes nowhere",
         withTerminate("n = 1 / 0", "Set o = New C\nSet o = Nothing\nWScript.Echo \"on\""), "ok:on"},
    });
}

// Dictionaries that hold one another go with the engine; one the program
// still holds keeps what it holds.
TEST(ScriptHardening, DictionaryCyclesGoWithTheControl) {
    // Held weakly, so the test can see whether the control's end frees the dictionary that holds
    // itself.
    std::weak_ptr<core::Object> cycle;
    std::shared_ptr<core::Object> kept;
    {
        script::ScriptControl sc;
        // Make's dictionary holds itself as both a key and a value. It also holds e, and e holds
        // an array with d in it, so the objects are only reachable from one another.
        sc.AddCode(QStringLiteral(
            "Function Make()\nSet d = CreateObject(\"Scripting.Dictionary\")\nSet e = "
            "CreateObject(\"Scripting.Dictionary\")\nSet d(d) = d\nSet d(\"e\") = e\ne(\"d\") = Array(d)\n"
            "Set Make = d\nEnd Function\n"));
        // The returned Variant is a temporary, so once this line ends only the cycle keeps the
        // dictionary alive.
        cycle = sc.Run(QStringLiteral("Make")).objectValue();
        EXPECT_FALSE(cycle.expired()) << "the dictionary holds itself";
        // A second, separate cycle, this time held strongly by the test past the control's
        // lifetime.
        kept = sc.Run(QStringLiteral("Make")).objectValue();
    }
    // Destroying the control has to break the cycles it does not share with the program.
    EXPECT_TRUE(cycle.expired());
    auto* d = dynamic_cast<script::builtins::Dictionary*>(kept.get());
    ASSERT_TRUE(d);
    // The two keys are d itself and "e"; tearing down the control must not empty a dictionary that
    // is still held.
    EXPECT_EQ(d->count(), 2) << "what the program holds stays whole";
    // The dictionary still holds itself, so emptying it lets kept's release free it when the test
    // ends.
    d->removeAll();
}

TEST(ScriptHardening, SelfReferenceDoesNotOutliveTheControl) {
    // Node's terminate adds one entry to Log, so Log's count says how many terminates have run.
    // Make returns a Node whose field o points to itself; Plain makes a Node and drops it at once.
    const QString text = QStringLiteral(
        "Class Node\nPublic o\nPrivate Sub Class_Terminate()\nLog.Add Log.Count, \"t\"\nEnd Sub\nEnd Class\n"
        "Function Make()\nDim a\nSet a = New Node\nSet a.o = a\nSet Make = a\nEnd Function\n"
        "Sub Plain()\nDim b\nSet b = New Node\nSet b = Nothing\nEnd Sub\n");
    // Made outside the control and given to it with AddObject, so the count can still be read
    // after the control is gone.
    auto log = std::make_shared<script::builtins::Dictionary>();
    // Runs once where the control is only destroyed and once where Reset comes first, and expects
    // the same end both times.
    for (const bool byReset : {false, true}) {
        SCOPED_TRACE(byReset ? "Reset" : "destruction");
        log->removeAll();
        std::weak_ptr<core::Object> kept;
        {
            script::ScriptControl sc;
            sc.AddObject(QStringLiteral("Log"), log);
            sc.AddCode(text);
            sc.Run(QStringLiteral("Plain"));
            EXPECT_EQ(log->count(), 1);  // ended at Set b = Nothing
            // The Node from Make is held only by its own field once the Variant is cleared.
            core::Variant v = sc.Run(QStringLiteral("Make"));
            kept = v.objectValue();
            v = core::Variant();
            EXPECT_FALSE(kept.expired()) << "the instance holds itself";
            if (byReset) {
                // Reset alone must release the self-held Node before the control itself goes away.
                sc.Reset();
                EXPECT_TRUE(kept.expired());
            }
        }
        EXPECT_TRUE(kept.expired());
        // The count staying at 1 means the Node from Make is freed without adding an entry,
        // whether by Reset or by destruction.
        EXPECT_EQ(log->count(), 1) << "no Class_Terminate runs twice, none after the engine is gone";
    }
}

}  // namespace

namespace {

// A user who takes his time over every message.
class SlowUser : public core::Prompt {
  public:
    // Every prompt sleeps 250 ms before answering, longer than the control's limit of 200.
    int message(const QString&, int, const QString&) override {
        QThread::msleep(250);
        return core::kAnswerOk;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override {
        QThread::msleep(250);
        return QStringLiteral("x");
    }
};

TEST(ScriptHardening, TimeInMessagesIsTheUsers) {
    SlowUser user;
    // installPrompt returns the prompt it replaces, which is put back once Ask has run.
    core::Prompt* previous = core::installPrompt(&user);
    script::ScriptControl sc;
    // Ask shows three prompts, so it spends 750 ms in them. It must still return "x", so time
    // spent waiting on the user is not charged to the limit.
    sc.setTimeout(200);
    sc.AddCode(
        QStringLiteral("Function Ask()\nMsgBox \"a\"\nAsk = InputBox(\"b\")\nMsgBox \"c\"\nEnd Function\n"
                       "Sub Endless()\nDo : Loop\nEnd Sub"));
    EXPECT_EQ(describe(sc.Run(QStringLiteral("Ask"))).toStdString(), "String:x");
    core::installPrompt(previous);
    try {
        // With no prompt to wait on, the empty Do loop has to be stopped by the limit. Reaching
        // the next line means it was not stopped.
        sc.Run(QStringLiteral("Endless"));
        ADD_FAILURE() << "the endless loop was not stopped";
    } catch (const core::AppError& e) {
        EXPECT_EQ(e.number(), script::kErrScriptAborted);
        // A stop by the limit is reported as error kErrScriptAborted with cancelled() false.
        EXPECT_FALSE(e.cancelled());
    }
}

}  // namespace
