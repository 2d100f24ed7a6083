// The trial program of the HTML viewer: reads, shows and prints one page
// the program gives it, so that the program measures the page before it
// takes it (startup/ui/HtmlPageTrial.h).

#include "startup/ui/HtmlPageTrial.h"

int main(int argc, char** argv) { return startup::runHtmlPageTrial(argc, argv); }
