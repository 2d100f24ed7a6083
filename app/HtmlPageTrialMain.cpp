// The trial program of the HTML viewer: reads, shows and prints one page
// the program gives it, so that the program measures the page before it
// takes it (documentviewer/HtmlPageTrial.h).

#include "documentviewer/HtmlPageTrial.h"
#include "platform/MessageOutput.h"

int main(int argc, char** argv) {
    // Qt's warnings of a hostile page (one for each of its elements) go
    // nowhere; the errors the trial's standard error carries are the
    // program's to see.
    platform::installMessageOutput(platform::QtMessages::FatalOnly);
    return documentviewer::runHtmlPageTrial(argc, argv);
}
