#pragma once
// What the program and a page's trial say to each other (HtmlPageTrial.h).
//
// The program starts the trial program ahead of its page (its start, Qt's
// libraries and the fonts opened, costs an ordinary page more than its
// work), and it waits for its page on its standard input. There the program
// writes kTrialFields fields, each as its length in bytes, a line end and
// its bytes (UTF-8): the page's folder (an encoded address), the width the
// viewer lays the page out at and the height of its first screen, its font,
// whether the page is shown ("1") or only printed ("0"), the printer's sheet
// (kSheetFields numbers parted by commas: QPageSize's id, the sheet's width
// and height in points, its orientation, its left, top, right and bottom
// margins in points), the document's title and a folder of the trial's own
// (made by the program, the user's alone, and removed by it once it is done
// with it: the trial writes nowhere else, its temporary and runtime folders
// included); then the page the same way. The trial says, a line each, on its
// standard output:
//   "resource " + the encoded address of a local file: the program answers
//     with its length, a line end and its bytes, or "-" and a line end to
//     leave it out;
//   "read": the page was read (nothing of it is out of scale);
//   "shown": the page was laid out and its first screen painted, as the
//     viewer shows it (only for a page shown);
//   "finished " + a number: the page was printed on the sheet into
//     kTrialPrintName in its folder, on that many sheets;
//   "overlong": the page takes more than kMaxPageSheets sheets, and its
//     print was thrown away;
//   "outofscale": the page gives a length beyond kMaxLengthPx;
//   "outofmemory": the trial's memory ran out;
//   "unwritten " + why, in Italian: its print could not be written.
// Anything else it writes goes with its errors.

#include <QPageLayout>
#include <QString>

#include <optional>

namespace documentviewer {

inline constexpr char kHtmlTrialProgramName[] = "zeltorder-htmltrial";
inline constexpr char kTrialPrintName[] = "pagina.pdf";
inline constexpr int kTrialFields = 8;
inline constexpr int kSheetFields = 8;
inline constexpr char kTrialAsks[] = "resource ";
inline constexpr char kTrialNothing[] = "-";
inline constexpr char kTrialRead[] = "read";
inline constexpr char kTrialShown[] = "shown";
inline constexpr char kTrialFinished[] = "finished ";
inline constexpr char kTrialOverlong[] = "overlong";
inline constexpr char kTrialOutOfScale[] = "outofscale";
inline constexpr char kTrialOutOfMemory[] = "outofmemory";
inline constexpr char kTrialUnwritten[] = "unwritten ";

// The sheet as the trial's argument, and back (nothing: not a sheet).
QString sheetArgument(const QPageLayout& sheet);
std::optional<QPageLayout> sheetFromArgument(const QString& text);

}  // namespace documentviewer
