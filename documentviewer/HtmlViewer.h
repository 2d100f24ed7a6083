#pragma once
// "Shell.Explorer", the HTML viewer that layouts print pages with
// (PrintObject "Shell.Explorer", "navigate " & file, "ExecWB 6, 1").
//
// It shows only .htm and .html files, read as every file of a layout is
// (startup/LayoutFiles.h), and only pages whose trial in a process of their
// own finished (documentviewer/HtmlPageTrial.h). Its pictures are read
// through the same reader, at most 256 of them and 64 MB in all for one
// page; any other, and any style sheet of another file, is left out, and
// nothing is fetched from the network. Links do not lead anywhere. It prints
// at most 1000 sheets.
//
// A page is done once, inside its call: the printer's sheet is asked of the
// print system first (within a time of its own: after it, an A4 sheet is
// used, and said); the trial lays the page out and prints it on that sheet;
// printing it ("ExecWB 6") delivers the trial's print. A page shown to the
// agent (a preview) is read and laid out by the program too, while the trial
// prints (HtmlPageReading.h). The program's share after the trial is bounded
// by the time the call has left: a page that cannot be shown and printed in
// it is refused by name (error 17), and the run's Stop is heard throughout.

#include <functional>

namespace documentviewer {

// Registers the class with the object print host.
void registerHtmlViewer();

// Test seam: called in the thread that delivers a page's print, before it
// hands the print on (the test may hold it there).
void setHtmlPagePrintHook(std::function<void()> hook);

}  // namespace documentviewer
