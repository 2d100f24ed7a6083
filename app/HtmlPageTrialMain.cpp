// The trial program of the HTML viewer: reads, shows and prints one page
// the program gives it, so that the program measures the page before it
// takes it (documentviewer/HtmlPageTrial.h).

#include "documentviewer/HtmlPageTrial.h"

int main(int argc, char** argv) { return documentviewer::runHtmlPageTrial(argc, argv); }
