#pragma once
// What the program and a page's trial say to each other (HtmlPageTrial.h).
//
// The program starts the trial program with the page's folder (an encoded
// address), the viewer's width and height, its font, the printer and a
// folder of the trial's own (made by the program, the user's alone, and
// removed by it once the trial has ended however it ended: the trial writes
// nowhere else, its temporary and runtime folders included), and writes on
// its standard input the page's length in bytes, a line end and
// the page (UTF-8). The trial says, a line each, on its standard output:
//   "resource " + the encoded address of a local file: the program answers
//     with its length, a line end and its bytes, or "-" and a line end to
//     leave it out;
//   "finished": the page was read, shown and printed;
//   "outofscale": the page gives a length beyond kMaxLengthPx;
//   "outofmemory": the trial's memory ran out.
// Anything else it writes goes with its errors.

namespace documentviewer {

inline constexpr char kHtmlTrialProgramName[] = "zeltorder-htmltrial";
inline constexpr char kTrialAsks[] = "resource ";
inline constexpr char kTrialNothing[] = "-";
inline constexpr char kTrialFinished[] = "finished";
inline constexpr char kTrialOutOfScale[] = "outofscale";
inline constexpr char kTrialOutOfMemory[] = "outofmemory";

}  // namespace documentviewer
